/*
 * Holds launched processes' handles and job objects in two maps keyed by process id, shared
 * between threads under one mutex. A watch takes a handle once. A job stays until forgotten, and
 * callers get duplicates of it, so only forgetLaunchJob closes the stored one.
 */
#include "platform/ProcessHandles_win.h"

#include <QHash>
#include <QMutex>

namespace {
QMutex s_mutex;
QHash<DWORD, HANDLE> s_handles;
QHash<DWORD, HANDLE> s_jobs;
} // namespace

void keepProcessHandle(HANDLE process, HANDLE job)
{
    const QMutexLocker lock(&s_mutex);
    const DWORD pid = GetProcessId(process);
    s_handles.insert(pid, process);
    if (job)
        s_jobs.insert(pid, job);
}

HANDLE takeProcessHandle(qint64 pid)
{
    {
        const QMutexLocker lock(&s_mutex);
        if (HANDLE kept = s_handles.take(DWORD(pid)))
            return kept;
    }
    // When nothing is kept or it was already taken, a fresh handle is opened, just enough to wait
    // and query.
    return OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, DWORD(pid));
}

HANDLE openLaunchJob(qint64 pid)
{
    const QMutexLocker lock(&s_mutex);
    const HANDLE job = s_jobs.value(DWORD(pid));
    HANDLE own = nullptr;
    if (job)
        DuplicateHandle(GetCurrentProcess(), job, GetCurrentProcess(), &own, 0, FALSE,
                        DUPLICATE_SAME_ACCESS);
    return own;
}

void forgetLaunchJob(qint64 pid)
{
    const QMutexLocker lock(&s_mutex);
    if (const HANDLE job = s_jobs.take(DWORD(pid)))
        CloseHandle(job);
}
