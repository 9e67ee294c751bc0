#include "platform/ProcessIdentity.h"

#include <QFile>
#include <QList>

namespace {
QByteArray readSmallFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}
} // namespace

std::optional<quint64> processStartTime(qint64 pid)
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
    const char state = fields.at(StateField).at(0);
    if (state == 'Z' || state == 'X')
        return std::nullopt;
    bool ok = false;
    const quint64 start = fields.at(StartTimeField).toULongLong(&ok);
    return ok ? std::optional(start) : std::nullopt;
}

QByteArray bootIdentity()
{
    return readSmallFile(QStringLiteral("/proc/sys/kernel/random/boot_id")).trimmed();
}
