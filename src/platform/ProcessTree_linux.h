#pragma once

// What the Linux implementations read about other processes, from /proc: the
// one reader of the process tree and its sessions.

#include <QList>
#include <QSet>

#include <optional>

struct ProcessStatus
{
    char state;
    qint64 parent;
    qint64 session;
};

std::optional<ProcessStatus> readProcessStatus(qint64 pid);

// Running, sleeping or stopped: neither a zombie nor dead.
bool isLive(const std::optional<ProcessStatus> &status);
bool isRunning(qint64 pid);

// Every live process of `session`. Every launch starts in a session of its
// own, led by the launched process: what it starts stays in that session,
// also once a launcher in between has exited, unless it leaves on purpose.
QList<qint64> sessionProcesses(qint64 session);
bool isInSession(qint64 pid, qint64 session);

// Whether `pid` is one of `ancestors` or their descendant, following the
// parent links up. A process whose parent ended earlier has been handed to
// init (or a subreaper) and is no longer found this way.
bool descendsFrom(qint64 pid, const QSet<qint64> &ancestors);
