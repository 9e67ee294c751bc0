/*
 * Writes the run log. line() and json() turn a RunEvent into the same seven fields, and runEvent()
 * appends the line form through append(). append() opens the file anew through open() for each
 * line. When the line would take the file past its share of the capacity, it calls moveAside() and
 * opens again, and it keeps only whole lines. olderFile() names the older files, so the rotation
 * and the share of the cap both rest on OlderFileCount.
 */
#include "run/RunLog.h"

#include "platform/RegularFile.h"
#include "platform/SystemFolders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonObject>

namespace {
// Each type's name in the log's second field; Input is written "interaction". The empty string is
// returned only for a value outside the enumeration.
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
    case RunEvent::Type::Hung:
        return QStringLiteral("hung");
    case RunEvent::Type::Stop:
        return QStringLiteral("stop");
    case RunEvent::Type::NewPass:
        return QStringLiteral("pass");
    case RunEvent::Type::Quit:
        return QStringLiteral("quit");
    case RunEvent::Type::Backdrop:
        return QStringLiteral("backdrop");
    case RunEvent::Type::Awake:
        return QStringLiteral("awake");
    case RunEvent::Type::Display:
        return QStringLiteral("display");
    case RunEvent::Type::SetAside:
        return QStringLiteral("set-aside");
    case RunEvent::Type::Adopt:
        return QStringLiteral("adopt");
    case RunEvent::Type::Resume:
        return QStringLiteral("resume");
    case RunEvent::Type::Input:
        return QStringLiteral("interaction");
    case RunEvent::Type::Fleet:
        return QStringLiteral("fleet");
    }
    return {};
}

QString routeName(const std::optional<LaunchRoute> &route)
{
    if (!route)
        return {};
    return *route == LaunchRoute::Direct ? QStringLiteral("direct") : QStringLiteral("shell");
}

// Ends in a space, so that for an End event the ran= text follows in the same field; a negative
// code such as -1 reads "exit=0xFFFFFFFF ".
QString exitText(const std::optional<ProcessExit> &exit)
{
    if (!exit)
        return {};
    switch (exit->kind) {
    case ProcessExit::Kind::Exited:
        // A Windows exception or status code (0xC0000005) reads as one only in hex.
        if (exit->code < 0)
            return QStringLiteral("exit=0x%1 ")
                .arg(QString::number(quint32(exit->code), 16).toUpper());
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

// Milliseconds as seconds with three decimals: 1234 gives "ran=1.234s".
QString ranText(qint64 ranMs)
{
    return QStringLiteral("ran=%1s").arg(double(ranMs) / 1000, 0, 'f', 3);
}

// The seventh field, chosen by type; Launch, Stop and Quit have none.
QString detail(const RunEvent &event)
{
    switch (event.type) {
    case RunEvent::Type::End:
        return exitText(event.exit) + ranText(event.ranMs);
    case RunEvent::Type::Adopt:
        return ranText(event.ranMs);
    case RunEvent::Type::Resume:
        return event.reason.isEmpty() ? QStringLiteral("pass=%1").arg(event.pass) : event.reason;
    case RunEvent::Type::Failure:
    case RunEvent::Type::Backdrop:
    case RunEvent::Type::Awake:
    case RunEvent::Type::Display:
    case RunEvent::Type::SetAside:
    case RunEvent::Type::Fleet:
        return event.reason;
    case RunEvent::Type::Limit:
    case RunEvent::Type::Skip:
    case RunEvent::Type::Hung:
        // "killed" only when nothing of the entry is left.
        return event.survivors > 0 ? QStringLiteral("survived=%1").arg(event.survivors)
                                   : closeStepName(event.closeStep);
    case RunEvent::Type::NewPass:
        return QStringLiteral("pass=%1").arg(event.pass);
    case RunEvent::Type::Input:
        return QStringLiteral("start=%1 duration=%2s")
            .arg(isoTime(event.began, true))
            .arg(double(event.ranMs) / 1000, 0, 'f', 3);
    default:
        return {};
    }
}

} // namespace

QString RunLog::defaultPath()
{
    return QDir(userStateFolder()).filePath(QStringLiteral("Pelmora/Lantora/run.log"));
}

RunLog::RunLog(QString path, qint64 capacityBytes)
    : m_path(std::move(path)), m_capacityBytes(capacityBytes)
{}

// An entry or pid below zero leaves its field empty but keeps its tab, so each line has seven
// fields. Path and detail are escaped so that no tab or line end inside them can split a field or
// a line.
QByteArray RunLog::line(const RunEvent &event)
{
    const QStringList fields = {
        isoTime(event.time, true),
        eventName(event.type),
        event.entry >= 0 ? QString::number(event.entry) : QString(),
        escapedText(event.path),
        routeName(event.route),
        event.pid >= 0 ? QString::number(event.pid) : QString(),
        escapedText(detail(event)),
    };
    return fields.join(QLatin1Char('\t')).toUtf8();
}

// Keys whose line field would be empty are left out, and path and detail go in unescaped.
QJsonObject RunLog::json(const RunEvent &event)
{
    QJsonObject object{{QStringLiteral("time"), isoTime(event.time, true)},
                       {QStringLiteral("event"), eventName(event.type)}};
    if (event.entry >= 0)
        object.insert(QStringLiteral("entry"), event.entry);
    if (!event.path.isEmpty())
        object.insert(QStringLiteral("path"), event.path);
    if (event.route)
        object.insert(QStringLiteral("route"), routeName(event.route));
    if (event.pid >= 0)
        object.insert(QStringLiteral("pid"), event.pid);
    if (const QString text = detail(event); !text.isEmpty())
        object.insert(QStringLiteral("detail"), text);
    return object;
}

// m_warned is never cleared, so only the first failure reaches standard error; later failures stay
// silent, even after lines have been written again.
void RunLog::runEvent(const RunEvent &event)
{
    QString reason;
    if (append(line(event), &reason) || m_warned)
        return;
    m_warned = true;
    qWarning("Lantora: the run log %s cannot be written: %s",
             qUtf8Printable(QDir::toNativeSeparators(m_path)), qUtf8Printable(reason));
}

bool RunLog::append(const QByteArray &line, QString *reason)
{
    // Opened for every line: a log moved or deleted meanwhile starts anew.
    QFile file;
    if (!open(file, reason))
        return false;
    // Each file gets an equal share: 10,000,000 bytes over ten files is 1,000,000 each. A file of
    // 999,950 bytes with a 60-byte line needs 999,950 + 60 + 1 > 1,000,000, so it is moved aside
    // first. An empty file takes any line, however long, so the rotation cannot repeat forever.
    const qint64 fileCap = m_capacityBytes / (OlderFileCount + 1);
    if (file.size() > 0 && file.size() + line.size() + 1 > fileCap) {
        file.close();
        moveAside();
        if (!open(file, reason))
            return false;
    }
    // The length before this line, which a failed write cuts the file back to.
    const qint64 size = file.size();
    QByteArray text = line + '\n';
    // A line that a crash or a power cut left unfinished gets its end, so that
    // this one begins a line of its own.
    char last = '\n';
    // Reading the last byte back is why open() asks for ReadWrite as well as Append.
    if (size > 0 && file.seek(size - 1) && file.getChar(&last) && last != '\n')
        text.prepend('\n');
    // A write cut short is followed by one that says why.
    for (qint64 written = 0; written < text.size();) {
        // A write may take only part of the text; the loop goes on from where it stopped.
        const qint64 more = file.write(text.constData() + written, text.size() - written);
        if (more <= 0) {
            *reason = file.errorString();
            // Whole lines only: what a full disk or the file-size limit let through goes.
            file.resize(size);
            return false;
        }
        written += more;
    }
    return true;
}

bool RunLog::open(QFile &file, QString *reason) const
{
    // Unbuffered: a write tells at once how much of the line reached the file.
    const QIODevice::OpenMode mode =
        QIODevice::ReadWrite | QIODevice::Append | QIODevice::Unbuffered;
    if (openRegularFile(file, m_path, mode, reason))
        return true;
    // The first failure may come from a missing folder, so the folder is created and the open is
    // tried once more; reason then holds the second attempt's error.
    return QDir().mkpath(QFileInfo(m_path).path()) && openRegularFile(file, m_path, mode, reason);
}

QString RunLog::olderFile(int number) const
{
    // Number 3 gives the log path with ".3" appended.
    return m_path + QLatin1Char('.') + QString::number(number);
}

void RunLog::moveAside() const
{
    // QFile::rename() does not replace an existing file, so the oldest is removed first and the
    // others move from the highest number down: .8 to .9, then .7 to .8, and run.log last to .1.
    QFile::remove(olderFile(OlderFileCount));
    for (int number = OlderFileCount - 1; number >= 1; --number)
        QFile::rename(olderFile(number), olderFile(number + 1));
    QFile::rename(m_path, olderFile(1));
}
