#include "platform/ShellOpen.h"

#include "platform/LaunchSession_linux.h"
#include "platform/ProcessRunner.h"
#include "platform/SystemError.h"

#include <QFile>

#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>

#include <cerrno>
#include <csignal>
#include <sys/stat.h>
#include <unistd.h>

namespace {
ShellLaunch failed(const QString &error)
{
    return {ShellLaunch::Failed, -1, error};
}

ShellLaunch failed(const GError *error)
{
    return failed(QString::fromUtf8(error->message));
}

ShellLaunch noApplication()
{
    return failed(QStringLiteral("no application is set to open this type"));
}

// Why a file could not be looked at: the system's own short reason where it
// has one, else GIO's message.
ShellLaunch fileError(const QByteArray &localPath, const GError *error)
{
    struct stat status = {};
    if (::stat(localPath.constData(), &status) != 0) {
        const int reason = errno;
        return {ShellLaunch::Failed, -1, systemErrorText(reason), reason};
    }
    return failed(error);
}

// Runs in the launched child between fork and exec, so only async-signal-safe
// calls: a session of its own (it outlives us) and a clean signal state.
void detachChild(gpointer)
{
    ::setsid();
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    struct sigaction byDefault = {};
    byDefault.sa_handler = SIG_DFL;
    for (int signal = 1; signal < NSIG; ++signal)
        ::sigaction(signal, &byDefault, nullptr);
}

void keepFirstPid(GDesktopAppInfo *, GPid pid, gpointer launch)
{
    auto *result = static_cast<ShellLaunch *>(launch);
    if (result->pid < 0)
        result->pid = pid;
}

// Launches the application that `desktopFile` describes, with `uri` (or nothing)
// as its file. Built from the key file, the application is always spawned by us,
// never activated over D-Bus, so its pid is ours to wait for and to reap.
ShellLaunch launchDesktopFile(const char *desktopFile, const char *uri)
{
    g_autoptr(GKeyFile) keyFile = g_key_file_new();
    g_autoptr(GError) error = nullptr;
    if (!g_key_file_load_from_file(keyFile, desktopFile, G_KEY_FILE_NONE, &error))
        return failed(error);
    g_autoptr(GDesktopAppInfo) application = g_desktop_app_info_new_from_keyfile(keyFile);
    if (!application)
        return failed(QStringLiteral("the launcher names no program that can be started"));

    GList uris = {const_cast<char *>(uri), nullptr, nullptr};
    ShellLaunch result;
    // What the application leaves behind stays below us, as for a program we start.
    adoptOrphans();
    if (!g_desktop_app_info_launch_uris_as_manager(
            application, uri ? &uris : nullptr, nullptr,
            GSpawnFlags(G_SPAWN_SEARCH_PATH | G_SPAWN_DO_NOT_REAP_CHILD), detachChild, nullptr,
            keepFirstPid, &result, &error))
        return failed(error);
    result.outcome = result.pid > 0 ? ShellLaunch::Started : ShellLaunch::StartedWithoutProcess;
    return result;
}

ShellLaunch openWithDefaultApplication(GFile *file, const char *contentType)
{
    g_autoptr(GAppInfo) handler = g_app_info_get_default_for_type(contentType, FALSE);
    if (!handler || !G_IS_DESKTOP_APP_INFO(handler))
        return noApplication();
    const char *desktopFile = g_desktop_app_info_get_filename(G_DESKTOP_APP_INFO(handler));
    if (!desktopFile)
        return noApplication();
    g_autofree char *uri = g_file_get_uri(file);
    return launchDesktopFile(desktopFile, uri);
}
} // namespace

ShellLaunch shellOpen(const QString &path, ShowMode /*show*/)
{
    const QByteArray localPath = QFile::encodeName(path);
    g_autoptr(GFile) file = g_file_new_for_path(localPath.constData());
    g_autoptr(GError) error = nullptr;
    g_autoptr(GFileInfo) info =
        g_file_query_info(file,
                          G_FILE_ATTRIBUTE_STANDARD_TYPE "," G_FILE_ATTRIBUTE_STANDARD_CONTENT_TYPE
                                                         "," G_FILE_ATTRIBUTE_ACCESS_CAN_EXECUTE,
                          G_FILE_QUERY_INFO_NONE, nullptr, &error);
    if (!info)
        return fileError(localPath, error);
    const char *contentType = g_file_info_get_content_type(info);
    if (!contentType)
        return noApplication();

    // A launcher file is often marked executable too: it still means its application.
    if (g_content_type_is_a(contentType, "application/x-desktop"))
        return launchDesktopFile(localPath.constData(), nullptr);
    // Removable and network file systems often mark every file executable: only
    // a program or script is started itself, and what will not start as one is
    // opened like any document.
    if (g_file_info_get_file_type(info) == G_FILE_TYPE_REGULAR &&
        g_file_info_get_attribute_boolean(info, G_FILE_ATTRIBUTE_ACCESS_CAN_EXECUTE) &&
        g_content_type_can_be_executable(contentType)) {
        const ProcessStart started = spawnInOwnSession(path);
        if (started.started())
            return {ShellLaunch::Started, started.pid, {}};
    }
    return openWithDefaultApplication(file, contentType);
}
