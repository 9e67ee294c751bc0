// The other processes of a busy machine: `bench_crowd N` starts N processes
// that sleep, in a process group of their own, writes "ready" once they all
// run, and ends and reaps them all once its standard input closes. Each one
// shares this program's memory and has a small stack of its own, so that
// 20,000 of them start in a moment and fit in memory.
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>

#include <sched.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {
constexpr size_t StackBytes = 16 * 1024;

// No C library call that could touch state shared with the others.
int sleepForever(void *)
{
    for (;;)
        syscall(SYS_pause);
}
} // namespace

int main(int argc, char *argv[])
{
    const long count = argc > 1 ? std::strtol(argv[1], nullptr, 10) : 0;
    pid_t group = 0;
    for (long i = 0; i < count; ++i) {
        char *stack = static_cast<char *>(std::malloc(StackBytes));
        const pid_t pid =
            stack ? clone(sleepForever, stack + StackBytes, CLONE_VM | SIGCHLD, nullptr) : -1;
        if (pid < 0) {
            std::perror("bench_crowd: clone");
            break;
        }
        // The first one leads the group; the parent stays outside it.
        setpgid(pid, group);
        if (group == 0)
            group = pid;
    }
    std::printf("ready\n");
    std::fflush(stdout);
    char byte = 0;
    while (read(STDIN_FILENO, &byte, 1) > 0) {
    }
    if (group > 0)
        kill(-group, SIGKILL);
    while (wait(nullptr) > 0 || errno == EINTR) {
    }
    return 0;
}
