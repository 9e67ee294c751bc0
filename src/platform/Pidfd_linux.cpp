#include "platform/Pidfd.h"

#include <sys/syscall.h>
#include <unistd.h>

// Through the system call itself: glibc's wrapper header is not usable from C++.
int openPidfd(qint64 pid)
{
    return int(::syscall(SYS_pidfd_open, pid_t(pid), 0));
}

