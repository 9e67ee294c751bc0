#include "platform/ProcessHandles_win.h"

#include <QHash>
#include <QMutex>

namespace {
QMutex s_mutex;
QHash<DWORD, HANDLE> s_handles;
} // namespace

void keepProcessHandle(HANDLE process)
{
    const QMutexLocker lock(&s_mutex);
    s_handles.insert(GetProcessId(process), process);
}

HANDLE takeProcessHandle(qint64 pid)
{
    {
        const QMutexLocker lock(&s_mutex);
        if (HANDLE kept = s_handles.take(DWORD(pid)))
            return kept;
    }
    return OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, DWORD(pid));
}
