#include "platform/OpenFileLimit.h"

#include <sys/resource.h>

void raiseOpenFileLimit()
{
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur >= limit.rlim_max)
        return;
    limit.rlim_cur = limit.rlim_max;
    // Refused only for an unlimited hard limit above the kernel's own cap: the
    // soft limit then stays as it is, which is what we had.
    setrlimit(RLIMIT_NOFILE, &limit);
}
