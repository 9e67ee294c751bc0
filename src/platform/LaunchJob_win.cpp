/*
 * Finds which processes belong to a launch on Windows: by its job object where it has one,
 * otherwise by walking parent links through a process snapshot. putInNewJob creates the job as a
 * program starts. jobProcesses lists the job's members, growing its buffer until they fit, and
 * openJobProcess picks one member to wait on. LaunchMembers keeps the program id, its creation
 * time and its job, and processes() reads membership anew at each call, falling back to the parent
 * walk when the job cannot be listed.
 */
#include "platform/LaunchJob_win.h"

#include "platform/ProcessHandles_win.h"

#include <QByteArray>
#include <QHash>

#include <tlhelp32.h>

namespace {
// The creation time as a single 64-bit FILETIME value, so that processes compare by start order;
// nothing when the process cannot be opened or its times cannot be read.
std::optional<quint64> creationTime(DWORD pid)
{
    const HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
    if (!process)
        return std::nullopt;
    FILETIME created{}, exited{}, kernel{}, user{};
    const bool known = GetProcessTimes(process, &created, &exited, &kernel, &user);
    CloseHandle(process);
    if (!known)
        return std::nullopt;
    return (quint64(created.dwHighDateTime) << 32) | created.dwLowDateTime;
}

// The launched program and everything it started, by the parent links of a
// process snapshot. A parent link may name an id that Windows has given to a
// later process since: a process counts only when it started after its parent.
QSet<DWORD> launchProcesses(DWORD root, std::optional<quint64> rootCreated)
{
    QHash<DWORD, QList<DWORD>> children;
    QSet<DWORD> running;
    const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE)
        return {};
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof entry;
    for (bool more = Process32FirstW(snapshot, &entry); more;
         more = Process32NextW(snapshot, &entry)) {
        running.insert(entry.th32ProcessID);
        // Every process is filed under its parent's id, even when that parent has ended.
        children[entry.th32ParentProcessID].append(entry.th32ProcessID);
    }
    CloseHandle(snapshot);

    QSet<DWORD> launch;
    // The root joins only while it runs, but its children are searched either way, so a launch
    // whose program has ended still finds what it started.
    if (running.contains(root))
        launch.insert(root);
    QList<std::pair<DWORD, std::optional<quint64>>> parents{{root, rootCreated}};
    while (!parents.isEmpty()) {
        const auto [parent, parentCreated] = parents.takeLast();
        for (DWORD child : children.value(parent)) {
            const std::optional<quint64> created = creationTime(child);
            // A child is skipped when it is already taken, or when both times are known and it
            // started before its parent, which means the parent's id was reused. Example: parent
            // created at 200 and child at 150, so the child is not followed. An unknown time lets
            // the child through.
            if (launch.contains(child) || (created && parentCreated && *created < *parentCreated))
                continue;
            launch.insert(child);
            parents.append({child, created});
        }
    }
    return launch;
}
} // namespace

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
    // Room for 64 ids on the first try.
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
        // Example: 100 assigned processes with room 64 gives room 164 for the next try; the 64
        // extra leave space for processes that join in between.
        room = list->NumberOfAssignedProcesses + 64;
    }
}

HANDLE openJobProcess(HANDLE job)
{
    // A job that cannot be listed is treated as empty, which gives nullptr.
    for (DWORD id : jobProcesses(job).value_or(QList<DWORD>())) {
        const HANDLE process =
            OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, id);
        if (!process)
            continue;
        BOOL inJob = FALSE;
        // The id may have passed to a process outside the job since the listing.
        if (IsProcessInJob(process, job, &inJob) && inJob)
            return process;
        CloseHandle(process);
    }
    return nullptr;
}

// The program's creation time is read once here and used by every later parent walk to reject
// children that started before it.
LaunchMembers::LaunchMembers(DWORD program)
    : m_program(program), m_programCreated(creationTime(program)), m_job(openLaunchJob(program))
{}

LaunchMembers::~LaunchMembers()
{
    // The job handle belongs to this object alone; copying is deleted so that it is closed only
    // once.
    if (m_job)
        CloseHandle(m_job);
}

QSet<DWORD> LaunchMembers::processes() const
{
    if (m_job) {
        // A job that cannot be listed falls back to the parent walk rather than reporting no
        // processes.
        if (const std::optional<QList<DWORD>> processes = jobProcesses(m_job))
            return QSet<DWORD>(processes->cbegin(), processes->cend());
    }
    return launchProcesses(m_program, m_programCreated);
}
