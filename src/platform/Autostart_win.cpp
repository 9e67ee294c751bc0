/*
 * Switches this program's start at sign-in on and off through a value in the current user's Run
 * key, read and written with QSettings' native format. The value holds the quoted program path
 * followed by --watch, and the key's path with the value name labels any write error.
 */
#include "platform/Autostart.h"

#include <QDir>
#include <QSettings>

namespace {
const QString RunKey =
    QStringLiteral("HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Run");
const QString ValueName = QStringLiteral("Lantora");
} // namespace

QString autostartEntryPath()
{
    return RunKey + QLatin1Char('\\') + ValueName;
}

bool isAutostartEnabled()
{
    return QSettings(RunKey, QSettings::NativeFormat).contains(ValueName);
}

bool setAutostart(bool enabled, const QString &program, QString *error)
{
    QSettings run(RunKey, QSettings::NativeFormat);
    // The quoted path is the whole program name: a path with blanks is never split.
    if (enabled)
        run.setValue(ValueName, QLatin1Char('"') + QDir::toNativeSeparators(program) +
                                    QStringLiteral("\" --watch"));
    else
        run.remove(ValueName);
    // Writes the change out first, so status() reports whether the registry accepted it.
    run.sync();
    if (run.status() == QSettings::NoError)
        return true;
    *error = autostartEntryPath() + QStringLiteral(": the user's Run key cannot be written");
    return false;
}
