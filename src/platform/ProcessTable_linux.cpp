/*
 * Reads each process's state, parent and session from /proc/<pid>/stat, and finds a session's live
 * members by reading every numeric entry of /proc. sessionProcesses keeps the entries that isLive
 * accepts and whose session matches; isRunning applies the same liveness test to one pid. A
 * process whose status cannot be read counts as not live.
 */
#include "platform/ProcessTable_linux.h"

#include <QDir>
#include <QFile>

// "/proc/<pid>/stat" reads "pid (name) state ppid pgrp session ..."; the name may hold
// spaces and parentheses, so the fields are counted from the last ')'.
std::optional<ProcessStatus> readProcessStatus(pid_t pid)
{
    QFile file(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray text = file.readAll();
    const qsizetype nameEnd = text.lastIndexOf(')');
    if (nameEnd < 0)
        return std::nullopt;
    // Skipping ") " makes field 0 the state, 1 the parent, 2 the group and 3 the session.
    const QList<QByteArray> fields = text.mid(nameEnd + 2).split(' ');
    bool parentOk = false;
    bool sessionOk = false;
    // With four fields or fewer the ok flags stay false, so the status is refused before any field
    // is used.
    const pid_t parent = fields.size() > 3 ? fields.at(1).toInt(&parentOk) : 0;
    const pid_t session = fields.size() > 3 ? fields.at(3).toInt(&sessionOk) : 0;
    if (!parentOk || !sessionOk || fields.at(0).isEmpty())
        return std::nullopt;
    return ProcessStatus{fields.at(0).at(0), parent, session};
}

bool isLive(const std::optional<ProcessStatus> &status)
{
    return status && status->state != 'Z' && status->state != 'X';
}

bool isRunning(pid_t pid)
{
    return isLive(readProcessStatus(pid));
}

QList<pid_t> sessionProcesses(pid_t session)
{
    QList<pid_t> members;
    // Non-numeric names such as "self" fail toInt and are skipped.
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs);
    for (const QString &entry : entries) {
        bool isPid = false;
        const pid_t pid = entry.toInt(&isPid);
        if (!isPid)
            continue;
        const auto status = readProcessStatus(pid);
        // isLive is tested first, so status is only dereferenced when present.
        if (isLive(status) && status->session == session)
            members.append(pid);
    }
    return members;
}
