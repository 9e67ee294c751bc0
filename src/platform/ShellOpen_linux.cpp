#include "platform/ShellOpen.h"

#include "platform/AppError.h"
#include "platform/ProcessRunner.h"

#include <QFile>

#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>

#include <csignal>
#include <unistd.h>

namespace {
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
    if (!g_key_file_load_from_file(keyFile, desktopFile, G_KEY_FILE_NONE, nullptr))
        return {};
    g_autoptr(GDesktopAppInfo) application = g_desktop_app_info_new_from_keyfile(keyFile);
    if (!application)
        return {};

    GList uris = {const_cast<char *>(uri), nullptr, nullptr};
    ShellLaunch result;
    if (!g_desktop_app_info_launch_uris_as_manager(
            application, uri ? &uris : nullptr, nullptr,
            GSpawnFlags(G_SPAWN_SEARCH_PATH | G_SPAWN_DO_NOT_REAP_CHILD), detachChild, nullptr,
            keepFirstPid, &result, nullptr))
        return {};
    result.outcome = result.pid > 0 ? ShellLaunch::Started : ShellLaunch::StartedWithoutProcess;
    return result;
}

ShellLaunch spawnProgram(const QString &path)
{
    try {
        return {ShellLaunch::Started, spawnInOwnSession(path)};
    } catch (const AppError &) {
        return {};
    }
}

ShellLaunch openWithDefaultApplication(GFile *file, const char *contentType)
{
    g_autoptr(GAppInfo) handler = g_app_info_get_default_for_type(contentType, FALSE);
    if (!handler || !G_IS_DESKTOP_APP_INFO(handler))
        return {};
    const char *desktopFile = g_desktop_app_info_get_filename(G_DESKTOP_APP_INFO(handler));
    if (!desktopFile)
        return {};
    g_autofree char *uri = g_file_get_uri(file);
    return launchDesktopFile(desktopFile, uri);
}
} // namespace

ShellLaunch shellOpen(const QString &path, int /*showValue*/)
{
    const QByteArray localPath = QFile::encodeName(path);
    g_autoptr(GFile) file = g_file_new_for_path(localPath.constData());
    g_autoptr(GFileInfo) info =
        g_file_query_info(file,
                          G_FILE_ATTRIBUTE_STANDARD_TYPE "," G_FILE_ATTRIBUTE_STANDARD_CONTENT_TYPE
                                                         "," G_FILE_ATTRIBUTE_ACCESS_CAN_EXECUTE,
                          G_FILE_QUERY_INFO_NONE, nullptr, nullptr);
    if (!info)
        return {};
    const char *contentType = g_file_info_get_content_type(info);
    if (!contentType)
        return {};

    // A launcher file is often marked executable too: it still means its application.
    if (g_content_type_is_a(contentType, "application/x-desktop"))
        return launchDesktopFile(localPath.constData(), nullptr);
    // Removable and network file systems often mark every file executable: only
    // a program or script is started itself, and what will not start as one is
    // opened like any document.
    if (g_file_info_get_file_type(info) == G_FILE_TYPE_REGULAR &&
        g_file_info_get_attribute_boolean(info, G_FILE_ATTRIBUTE_ACCESS_CAN_EXECUTE) &&
        g_content_type_can_be_executable(contentType)) {
        const ShellLaunch started = spawnProgram(path);
        if (started.outcome != ShellLaunch::Failed)
            return started;
    }
    return openWithDefaultApplication(file, contentType);
}
