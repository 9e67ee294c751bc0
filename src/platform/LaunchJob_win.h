#pragma once

// A launch on Windows is the job object its program is put in as it starts:
// what the program starts is in the job too, also once the program has ended,
// unless it asks to leave (CREATE_BREAKAWAY_FROM_JOB), which the job allows.

#include <qt_windows.h>

#include <QList>
#include <QSet>

#include <optional>

// A new job object holding `process`; nullptr when the system refuses. The
// job ends nothing when its last handle closes: the programs outlive us.
HANDLE putInNewJob(HANDLE process);

// The ids of the processes that run in `job`; nothing when it cannot be asked.
std::optional<QList<DWORD>> jobProcesses(HANDLE job);

// A handle to wait for (SYNCHRONIZE) to one process that runs in `job`,
// checked to be in it after it was opened, as an id may have passed on;
// nullptr when none can be had.
HANDLE openJobProcess(HANDLE job);

// The processes of one launch, read anew at each call: those in its job where
// it has one (every launch Lantora starts), else the program and what it
// started, by the parent links.
class LaunchMembers
{
public:
    explicit LaunchMembers(DWORD program);
    ~LaunchMembers();
    LaunchMembers(const LaunchMembers &) = delete;
    LaunchMembers &operator=(const LaunchMembers &) = delete;

    QSet<DWORD> processes() const;
    // The launch's job; nullptr when it has none.
    HANDLE job() const { return m_job; }

private:
    DWORD m_program;
    std::optional<quint64> m_programCreated;
    HANDLE m_job;
};
