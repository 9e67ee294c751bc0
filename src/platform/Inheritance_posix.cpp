/*
 * Adds close-on-exec while keeping the descriptor's other flags; if reading them fails, nothing
 * changes.
 */
#include "platform/Inheritance.h"

#include <fcntl.h>

void keepFromLaunchedPrograms(int fd)
{
    const int flags = ::fcntl(fd, F_GETFD);
    if (flags >= 0)
        ::fcntl(fd, F_SETFD, flags | FD_CLOEXEC);
}
