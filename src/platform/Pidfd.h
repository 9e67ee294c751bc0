#pragma once

#include <QtGlobal>

// A file descriptor that turns readable when the process ends (Linux 5.3 and
// later), or -1 when the system gives none. The caller closes it.
int openPidfd(qint64 pid);
