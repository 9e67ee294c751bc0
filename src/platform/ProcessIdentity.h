#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <optional>

// What tells one process from a later one that got the same id: its start
// time, read from the system. Together with the pid it names a process for
// good, so that a later Lantora finds again the program an earlier one
// launched, and never takes a stranger that reuses the pid for it.
//
// Linux: the start time in clock ticks since boot (/proc/<pid>/stat).
// Windows: the process's creation time.

// Nothing when the process is gone or cannot be read. A program that has
// ended but is not yet waited for (a zombie) keeps its pid, and so its start
// time: a launcher that hands over and exits at once is still named by it.
std::optional<quint64> processStartTime(qint64 pid);

// Whether the launch whose program was `pid`, started at `startTime`, still
// runs: the program itself, or, on Linux, what it started in its session
// (a launcher that handed over to its program and exited), each of those
// started after it.
bool launchRunsOn(qint64 pid, quint64 startTime);

// The current boot of the machine: start times are only comparable within one.
// Linux: the kernel's boot id. Windows: the boot time to the minute.
QByteArray bootIdentity();
