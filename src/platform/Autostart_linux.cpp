#include "platform/Autostart.h"

#include "platform/FileCommit.h"
#include "platform/SystemError.h"
#include "platform/SystemFolders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <unistd.h>

namespace {
// The program's path as one argument of an Exec line. It is always quoted; the
// characters special inside quotes are escaped, and then, as for every string
// value of a desktop entry, each backslash once more. Paths with '%' or '\\'
// never get here.
QString execArgument(const QString &path)
{
    QString quoted = QStringLiteral("\"");
    for (const QChar c : path) {
        if (c == u'"' || c == u'`' || c == u'$')
            quoted += u'\\';
        quoted += c;
    }
    quoted += u'"';
    return quoted.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
}

bool hasControlCharacter(const QString &text)
{
    return std::any_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x20; });
}

// Why a login entry could not start `program`; empty when it can.
QString unstartableReason(const QString &program)
{
    if (program.isEmpty())
        return QStringLiteral("Lantora's own path is not valid text in the file-name encoding; "
                              "a login entry cannot name it");
    // A line break in the path would end the Exec line.
    if (!QDir::isAbsolutePath(program) || hasControlCharacter(program))
        return program + QStringLiteral(": not a path a login entry can start");
    // Escaped as the format asks, desktops still refuse them: some take '%' for
    // a field code, and systemd's generator of login units drops an entry with
    // a backslash.
    if (program.contains(u'%') || program.contains(u'\\'))
        return program + QStringLiteral(": a login entry cannot start a path that holds "
                                        "'%' or '\\'; move Lantora to another folder");
    return {};
}
} // namespace

QString autostartEntryPath()
{
    return QDir(userConfigFolder()).filePath(QStringLiteral("autostart/lantora.desktop"));
}

bool isAutostartEnabled()
{
    return QFileInfo::exists(autostartEntryPath());
}

bool setAutostart(bool enabled, const QString &program, QString *error)
{
    const QString path = autostartEntryPath();
    if (!enabled) {
        if (::unlink(QFile::encodeName(path).constData()) == 0 || errno == ENOENT)
            return true;
        *error = path + QStringLiteral(": ") + systemErrorText(errno);
        return false;
    }
    if (const QString reason = unstartableReason(program); !reason.isEmpty()) {
        *error = reason;
        return false;
    }
    const QByteArray content = "[Desktop Entry]\n"
                               "Type=Application\n"
                               "Name=Lantora\n"
                               "Exec=" +
                               execArgument(program).toUtf8() +
                               " --watch\n"
                               "Terminal=false\n";
    const QString folder = QFileInfo(path).path();
    if (!QDir().mkpath(folder)) {
        *error = folder + QStringLiteral(": the folder cannot be made");
        return false;
    }
    // Replaced whole, so that a login never finds half an entry.
    const StagedFile staged = stageFile(path, content);
    QString reason = staged.error;
    if (!staged.path.isEmpty() && !renameOver(staged.path, path, &reason))
        QFile::remove(staged.path);
    if (reason.isEmpty())
        return true;
    *error = path + QStringLiteral(": ") + reason;
    return false;
}
