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
    qint64 group;
    qint64 session;
};

// Nothing when the process is gone or its status cannot be read; `error` then
// says which (ENOENT or ESRCH: gone).
std::optional<ProcessStatus> readProcessStatus(qint64 pid, int *error = nullptr);

// Running, sleeping or stopped: neither a zombie nor dead.
bool isLive(const std::optional<ProcessStatus> &status);
bool isRunning(qint64 pid);

// The live processes of a launch, or of any set of processes, and their groups.
struct ProcessSet
{
    QList<qint64> processes;
    QSet<qint64> groups;

    bool isEmpty() const { return processes.isEmpty(); }
    void add(qint64 pid, const ProcessStatus &status)
    {
        processes.append(pid);
        groups.insert(status.group);
    }
};

// Every live process of `session`, found by reading every process of the
// machine: the reference for checks from outside, and what is left where the
// children lists cannot be read. Nothing when /proc cannot be read.
std::optional<ProcessSet> scanSession(qint64 session);
bool isInSession(qint64 pid, qint64 session);

// The children of every thread of `pid`, from /proc/<pid>/task/*/children;
// none for a process that is gone. False when they cannot be read (the kernel
// keeps them, or the process keeps them from us, or descriptors ran out).
bool readChildren(qint64 pid, QList<qint64> *children);

// Whether `pid` is one of `ancestors` or their descendant, following the
// parent links up. A process whose parent ended earlier has been handed to
// the nearest subreaper (Lantora, for its launches) or to init, and is no
// longer found this way.
bool descendsFrom(qint64 pid, const QSet<qint64> &ancestors);
