#include "platform/ShellOpen.h"

#include "platform/DesktopModule_linux.h"
#include "platform/LaunchSession_linux.h"
#include "platform/ProcessRunner.h"
#include "platform/SystemError.h"

#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QThreadPool>

#include <cerrno>
#include <sys/stat.h>

namespace {
// Why a file could not be looked at: the system's own short reason where it
// has one, else GIO's message.
ShellLaunch fileError(const QByteArray &localPath, const QString &gioError)
{
    struct stat status = {};
    if (::stat(localPath.constData(), &status) != 0) {
        const int reason = errno;
        return {ShellLaunch::Failed, -1, systemErrorText(reason), reason};
    }
    return {ShellLaunch::Failed, -1, gioError};
}
} // namespace

ShellLaunch shellOpen(const QString &path, ShowMode /*show*/)
{
    QString unavailable;
    const DesktopModule *desktop = desktopModule(&unavailable);
    if (!desktop)
        return {ShellLaunch::Failed, -1, unavailable};
    const QByteArray localPath = QFile::encodeName(path);
    const ShellTarget target = desktop->inspect(localPath);
    if (target.kind == ShellTarget::Unreadable)
        return fileError(localPath, target.error);
    if (target.kind == ShellTarget::Program) {
        const ProcessStart started = spawnInOwnSession(path);
        if (started.started())
            return {ShellLaunch::Started, started.pid, {}};
    }
    // What the application leaves behind stays below us, as for a program we start.
    adoptOrphans();
    return desktop->launch(localPath, target);
}

void prepareShellOpen()
{
    // With no session bus to reach, GIO tries at every launch to start one on
    // the X display through dbus-launch: a fork and a search along PATH. Where
    // none runs and dbus-launch is not there to start one, the address says so
    // up front, to GIO and to the programs we start.
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (qEnvironmentVariableIsSet("DBUS_SESSION_BUS_ADDRESS") ||
        qEnvironmentVariableIsEmpty("DISPLAY") ||
        (!runtime.isEmpty() && QFileInfo::exists(runtime + QStringLiteral("/bus"))) ||
        !QStandardPaths::findExecutable(QStringLiteral("dbus-launch")).isEmpty())
        return;
    qputenv("DBUS_SESSION_BUS_ADDRESS", "disabled:");
}

void warmShellOpen()
{
    QThreadPool::globalInstance()->start([] {
        if (const DesktopModule *desktop = desktopModule(nullptr))
            desktop->warmUp();
    });
}
