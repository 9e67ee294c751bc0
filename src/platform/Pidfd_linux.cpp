#include "platform/Pidfd.h"

#include <sys/syscall.h>
#include <unistd.h>

// Through the system call itself: glibc's wrapper header is not usable from C++.
int openPidfd(pid_t pid)
{
    return int(::syscall(SYS_pidfd_open, pid, 0));
}
