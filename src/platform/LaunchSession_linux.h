#pragma once

// A launch on Linux is the session its program leads: every launch starts one
// of its own, so the session's id, and at first its process group's, is the
// program's pid. What the program starts stays in that session, also once a
// launcher in between has exited, unless it leaves on purpose.
//
// Lantora adopts what its launches leave behind (it is a child subreaper): a
// process whose parent ends stays below Lantora instead of going to init. So
// the processes of a launch are found by following the children lists down
// from its program and from Lantora itself, at a cost that depends on the
// launch, never on how many processes the machine runs.

#include "platform/ProcessTree_linux.h"

// Called before every launch: makes Lantora the adopter of its launches'
// orphans, and reaps those adopted earlier that have ended since.
void adoptOrphans();

// A watch of ours waits for `pid` and reaps it (ProcessWatch): the orphan
// reaping leaves it alone until forgetWaitedFor().
void noteWaitedFor(qint64 pid);
void forgetWaitedFor(qint64 pid);

// The live processes of the launch now, and their groups; nothing when they
// could not all be read (never an empty launch on a guess). Orphans of the
// launch that have ended are reaped on the way. Where Lantora adopts no
// orphans, or the children lists cannot be read, every process of the
// machine is looked at instead.
std::optional<ProcessSet> launchProcesses(qint64 session);

// Nothing of the launch runs: `stock` (its processes as just read) is empty
// and no process is left in its first group.
bool launchHasEnded(qint64 session, const std::optional<ProcessSet> &stock);

// Sends `signal` to every process of each group at once: a process that forks
// anew and exits is caught whatever its pid by then.
void signalGroups(const QSet<qint64> &groups, int signal);
