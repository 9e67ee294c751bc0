#include "platform/Pidfd.h"

#include <sys/syscall.h>
#include <unistd.h>

// Through the system calls themselves: glibc's wrapper header is not usable from C++.
int openPidfd(qint64 pid)
{
    return int(::syscall(SYS_pidfd_open, pid_t(pid), 0));
}

bool sendSignal(int pidfd, int signal)
{
    return ::syscall(SYS_pidfd_send_signal, pidfd, signal, nullptr, 0) == 0;
}
