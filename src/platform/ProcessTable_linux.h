#pragma once

// What the Linux implementations read about other processes, from /proc.

#include <QList>

#include <optional>

#include <sys/types.h>

struct ProcessStatus
{
    char state;
    pid_t parent;
    pid_t session;
};

std::optional<ProcessStatus> readProcessStatus(pid_t pid);

// Running, sleeping or stopped: neither a zombie nor dead.
bool isLive(const std::optional<ProcessStatus> &status);
bool isRunning(pid_t pid);

// Every live process of `session`. Every launch starts in a session of its
// own, led by the launched process: what it starts stays in that session,
// also once a launcher in between has exited, unless it leaves on purpose.
QList<pid_t> sessionProcesses(pid_t session);
