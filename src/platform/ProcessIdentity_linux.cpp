#include "platform/ProcessIdentity.h"

#include "platform/ProcessTree_linux.h"

#include <QFile>
#include <QList>

#include <algorithm>

namespace {
QByteArray readSmallFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}
} // namespace

namespace {
struct ProcessStat
{
    char state;
    quint64 startTime;
};

std::optional<ProcessStat> readProcessStat(qint64 pid)
{
    const QByteArray stat = readSmallFile(QStringLiteral("/proc/%1/stat").arg(pid));
    // The name in parentheses may hold spaces and parentheses itself.
    const qsizetype nameEnd = stat.lastIndexOf(')');
    if (nameEnd < 0)
        return std::nullopt;
    // From the state (the third field) on; the start time is the 22nd.
    const QList<QByteArray> fields = stat.mid(nameEnd + 2).split(' ');
    constexpr int StateField = 0;
    constexpr int StartTimeField = 22 - 3;
    if (fields.size() <= StartTimeField || fields.at(StateField).isEmpty())
        return std::nullopt;
    bool ok = false;
    const quint64 start = fields.at(StartTimeField).toULongLong(&ok);
    return ok ? std::optional(ProcessStat{fields.at(StateField).at(0), start}) : std::nullopt;
}

// The start time of a process that still runs: neither a zombie nor dead.
std::optional<quint64> runningStartTime(qint64 pid)
{
    const std::optional<ProcessStat> stat = readProcessStat(pid);
    if (!stat || stat->state == 'Z' || stat->state == 'X')
        return std::nullopt;
    return stat->startTime;
}
} // namespace

std::optional<quint64> processStartTime(qint64 pid)
{
    const std::optional<ProcessStat> stat = readProcessStat(pid);
    if (!stat || stat->state == 'X')
        return std::nullopt;
    return stat->startTime;
}

bool launchRunsOn(qint64 pid, quint64 startTime)
{
    if (const std::optional<quint64> start = runningStartTime(pid))
        return *start == startTime;
    // The session keeps the program's pid as its id for as long as anything of
    // it runs, so no other session can have that id meanwhile.
    const std::optional<ProcessSet> rest = scanSession(pid);
    if (!rest)
        return false;
    return std::any_of(rest->processes.cbegin(), rest->processes.cend(), [&](qint64 member) {
        return runningStartTime(member).value_or(0) >= startTime;
    });
}

QByteArray bootIdentity()
{
    return readSmallFile(QStringLiteral("/proc/sys/kernel/random/boot_id")).trimmed();
}
