#pragma once

#include "platform/ProcessTree_linux.h"

// The live processes of `session`, read from the whole of /proc: the
// reference that tests check launches and closes against.
inline QList<qint64> sessionProcesses(qint64 session)
{
    return scanSession(session).value_or(ProcessSet{}).processes;
}
