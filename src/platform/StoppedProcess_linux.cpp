/*
 * Sends SIGCONT so a stopped process can act on a request to end.
 */
#include "platform/StoppedProcess.h"

#include <csignal>

void letStoppedProcessGoOn(qint64 pid)
{
    // Skips 0, 1 and negative pids, which would signal a process group, all processes or init.
    if (pid > 1)
        ::kill(pid_t(pid), SIGCONT);
}
