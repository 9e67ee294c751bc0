#include "platform/LaunchJob_win.h"

#include <QByteArray>

HANDLE putInNewJob(HANDLE process)
{
    const HANDLE job = CreateJobObjectW(nullptr, nullptr);
    if (!job)
        return nullptr;
    // A program that asks to leave the job may: it leaves the launch on purpose.
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits = {};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_BREAKAWAY_OK;
    if (!SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits) ||
        !AssignProcessToJobObject(job, process)) {
        CloseHandle(job);
        return nullptr;
    }
    return job;
}

std::optional<QList<DWORD>> jobProcesses(HANDLE job)
{
    DWORD room = 64;
    for (;;) {
        QByteArray buffer(
            qsizetype(sizeof(JOBOBJECT_BASIC_PROCESS_ID_LIST) + room * sizeof(ULONG_PTR)), '\0');
        auto *list = reinterpret_cast<JOBOBJECT_BASIC_PROCESS_ID_LIST *>(buffer.data());
        if (QueryInformationJobObject(job, JobObjectBasicProcessIdList, list, DWORD(buffer.size()),
                                      nullptr)) {
            QList<DWORD> ids;
            for (DWORD i = 0; i < list->NumberOfProcessIdsInList; ++i)
                ids.append(DWORD(list->ProcessIdList[i]));
            return ids;
        }
        // More processes than room: the count says how many there are now.
        if (GetLastError() != ERROR_MORE_DATA || list->NumberOfAssignedProcesses < room)
            return std::nullopt;
        room = list->NumberOfAssignedProcesses + 64;
    }
}

HANDLE openJobProcess(HANDLE job)
{
    for (DWORD id : jobProcesses(job).value_or(QList<DWORD>())) {
        const HANDLE process =
            OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, id);
        if (!process)
            continue;
        BOOL inJob = FALSE;
        if (IsProcessInJob(process, job, &inJob) && inJob)
            return process;
        CloseHandle(process);
    }
    return nullptr;
}
