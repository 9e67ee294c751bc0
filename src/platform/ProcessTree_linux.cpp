#include "platform/ProcessTree_linux.h"

#include <QDir>
#include <QFile>

namespace {
// Launcher chains are short; the bound also keeps a corrupt chain from looping.
constexpr int MaxAncestry = 64;
} // namespace

// "/proc/<pid>/stat" reads "pid (name) state ppid pgrp session ..."; the name may hold
// spaces and parentheses, so the fields are counted from the last ')'.
std::optional<ProcessStatus> readProcessStatus(qint64 pid)
{
    QFile file(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray text = file.readAll();
    const qsizetype nameEnd = text.lastIndexOf(')');
    if (nameEnd < 0)
        return std::nullopt;
    const QList<QByteArray> fields = text.mid(nameEnd + 2).split(' ');
    bool parentOk = false;
    bool sessionOk = false;
    const qint64 parent = fields.size() > 3 ? fields.at(1).toLongLong(&parentOk) : 0;
    const qint64 session = fields.size() > 3 ? fields.at(3).toLongLong(&sessionOk) : 0;
    if (!parentOk || !sessionOk || fields.at(0).isEmpty())
        return std::nullopt;
    return ProcessStatus{fields.at(0).at(0), parent, session};
}

bool isLive(const std::optional<ProcessStatus> &status)
{
    return status && status->state != 'Z' && status->state != 'X';
}

bool isRunning(qint64 pid)
{
    return isLive(readProcessStatus(pid));
}

QList<qint64> sessionProcesses(qint64 session)
{
    QList<qint64> members;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs);
    for (const QString &entry : entries) {
        bool isPid = false;
        const qint64 pid = entry.toLongLong(&isPid);
        if (!isPid)
            continue;
        const auto status = readProcessStatus(pid);
        if (isLive(status) && status->session == session)
            members.append(pid);
    }
    return members;
}

bool isInSession(qint64 pid, qint64 session)
{
    const auto status = readProcessStatus(pid);
    return status && status->session == session;
}

bool descendsFrom(qint64 pid, const QSet<qint64> &ancestors)
{
    for (int depth = 0; pid > 1 && depth < MaxAncestry; ++depth) {
        if (ancestors.contains(pid))
            return true;
        const auto status = readProcessStatus(pid);
        if (!status)
            return false;
        pid = status->parent;
    }
    return false;
}
