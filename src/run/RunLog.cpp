#include "run/RunLog.h"

#include "platform/SystemFolders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {
QString eventName(RunEvent::Type type)
{
    switch (type) {
    case RunEvent::Type::Launch:
        return QStringLiteral("launch");
    case RunEvent::Type::End:
        return QStringLiteral("end");
    case RunEvent::Type::Failure:
        return QStringLiteral("failure");
    case RunEvent::Type::Limit:
        return QStringLiteral("limit");
    case RunEvent::Type::Skip:
        return QStringLiteral("skip");
    case RunEvent::Type::Stop:
        return QStringLiteral("stop");
    case RunEvent::Type::NewPass:
        return QStringLiteral("pass");
    case RunEvent::Type::Quit:
        return QStringLiteral("quit");
    }
    return {};
}

QString routeName(const std::optional<LaunchRoute> &route)
{
    if (!route)
        return {};
    return *route == LaunchRoute::Direct ? QStringLiteral("direct") : QStringLiteral("shell");
}

QString exitText(const std::optional<ProcessExit> &exit)
{
    if (!exit)
        return {};
    switch (exit->kind) {
    case ProcessExit::Kind::Exited:
        return QStringLiteral("exit=%1 ").arg(exit->code);
    case ProcessExit::Kind::Signalled:
        return QStringLiteral("signal=%1 ").arg(exit->code);
    case ProcessExit::Kind::Unknown:
        return QStringLiteral("exit=unknown ");
    }
    return {};
}

QString closeStepName(const std::optional<CloseStep> &step)
{
    if (!step)
        return {};
    switch (*step) {
    case CloseStep::Closed:
        return QStringLiteral("closed");
    case CloseStep::Terminated:
        return QStringLiteral("terminated");
    case CloseStep::Killed:
        return QStringLiteral("killed");
    }
    return {};
}

QString detail(const RunEvent &event)
{
    switch (event.type) {
    case RunEvent::Type::End:
        return exitText(event.exit) +
               QStringLiteral("ran=%1s").arg(double(event.ranMs) / 1000, 0, 'f', 3);
    case RunEvent::Type::Failure:
        return event.reason;
    case RunEvent::Type::Limit:
    case RunEvent::Type::Skip:
        // "killed" only when nothing of the entry is left.
        return event.survivors > 0 ? QStringLiteral("survived=%1").arg(event.survivors)
                                   : closeStepName(event.closeStep);
    case RunEvent::Type::NewPass:
        return QStringLiteral("pass=%1").arg(event.pass);
    default:
        return {};
    }
}

// A tab or a line break inside a field would break the line into columns or lines.
QString field(QString text)
{
    return text.replace(QLatin1Char('\t'), QLatin1String("\\t"))
        .replace(QLatin1Char('\n'), QLatin1String("\\n"))
        .replace(QLatin1Char('\r'), QLatin1String("\\r"));
}
} // namespace

QString RunLog::defaultPath()
{
    return QDir(userStateFolder()).filePath(QStringLiteral("Pelmora/Lantora/run.log"));
}

RunLog::RunLog(QString path, qint64 capBytes) : m_path(std::move(path)), m_capBytes(capBytes) {}

QByteArray RunLog::line(const RunEvent &event)
{
    const QStringList fields = {
        isoTime(event.time, true),
        eventName(event.type),
        event.entry >= 0 ? QString::number(event.entry) : QString(),
        field(event.path),
        routeName(event.route),
        event.pid >= 0 ? QString::number(event.pid) : QString(),
        field(detail(event)),
    };
    return fields.join(QLatin1Char('\t')).toUtf8();
}

void RunLog::runEvent(const RunEvent &event)
{
    if (append(line(event) + '\n') || m_warned)
        return;
    m_warned = true;
    qWarning("Lantora: the run log %s cannot be written", qUtf8Printable(m_path));
}

bool RunLog::append(const QByteArray &text)
{
    const qint64 size = QFileInfo(m_path).size();
    if (size > 0 && size + text.size() > m_capBytes) {
        const QString previous = m_path + QStringLiteral(".1");
        QFile::remove(previous);
        QFile::rename(m_path, previous);
    }
    // Opened for every line: a log moved or deleted meanwhile starts anew.
    QFile file(m_path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append)) {
        if (!QDir().mkpath(QFileInfo(m_path).path()) ||
            !file.open(QIODevice::WriteOnly | QIODevice::Append))
            return false;
    }
    return file.write(text) == text.size() && file.flush();
}
