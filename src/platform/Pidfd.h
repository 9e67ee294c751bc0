#pragma once

#include <QtGlobal>

// A file descriptor that turns readable when the process ends (Linux 5.3 and
// later), or -1 when the system gives none. The caller closes it.
int openPidfd(qint64 pid);

// Sends `signal` to the process the pidfd stands for, never to a later
// process that was given the same pid. False when it could not be sent.
bool sendSignal(int pidfd, int signal);
