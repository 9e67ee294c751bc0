#include "platform/ProcessIdentity.h"

#include <qt_windows.h>

std::optional<quint64> processStartTime(qint64 pid)
{
    const HANDLE process =
        OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION | SYNCHRONIZE, FALSE, DWORD(pid));
    if (!process)
        return std::nullopt;
    FILETIME created{}, exited{}, kernel{}, user{};
    const bool known = GetProcessTimes(process, &created, &exited, &kernel, &user);
    const bool ended = WaitForSingleObject(process, 0) == WAIT_OBJECT_0;
    CloseHandle(process);
    if (!known || ended)
        return std::nullopt;
    return (quint64(created.dwHighDateTime) << 32) | created.dwLowDateTime;
}

// What the program started is in a job object that only its launcher could name.
bool launchRunsOn(qint64 pid, quint64 startTime)
{
    return processStartTime(pid) == startTime;
}

QByteArray bootIdentity()
{
    FILETIME now{};
    GetSystemTimeAsFileTime(&now);
    const quint64 nowTicks = (quint64(now.dwHighDateTime) << 32) | now.dwLowDateTime;
    // 100 ns ticks; to the minute, as the two clocks are read one after the other.
    const quint64 bootTicks = nowTicks - GetTickCount64() * 10000;
    return QByteArray::number(bootTicks / (60ull * 10000000ull));
}
