#include "platform/DesktopModuleParts_linux.h"

#include <QDir>
#include <QFile>

#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>

#include <csignal>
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

// Runs in the launched child between fork and exec, so only async-signal-safe
// calls: a session of its own (it outlives us, and the launch is followed as
// the session it leads) and a clean signal state. GLib can spawn only without
// such a function, and it offers no other way to a session of the child's own.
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
    if (!g_desktop_app_info_launch_uris_as_manager(
            application, uri ? &uris : nullptr, nullptr,
            GSpawnFlags(G_SPAWN_SEARCH_PATH | G_SPAWN_DO_NOT_REAP_CHILD), detachChild, nullptr,
            keepFirstPid, &result, &error))
        return failed(error);
    result.outcome = result.pid > 0 ? ShellLaunch::Started : ShellLaunch::StartedWithoutProcess;
    return result;
}

ShellLaunch openWithDefaultApplication(const QByteArray &localPath, const char *contentType)
{
    g_autoptr(GAppInfo) handler = g_app_info_get_default_for_type(contentType, FALSE);
    if (!handler || !G_IS_DESKTOP_APP_INFO(handler))
        return noApplication();
    const char *desktopFile = g_desktop_app_info_get_filename(G_DESKTOP_APP_INFO(handler));
    if (!desktopFile)
        return noApplication();
    g_autoptr(GFile) file = g_file_new_for_path(localPath.constData());
    g_autofree char *uri = g_file_get_uri(file);
    return launchDesktopFile(desktopFile, uri);
}
} // namespace

ShellTarget inspectForShell(const QByteArray &localPath)
{
    g_autoptr(GFile) file = g_file_new_for_path(localPath.constData());
    g_autoptr(GError) error = nullptr;
    g_autoptr(GFileInfo) info =
        g_file_query_info(file,
                          G_FILE_ATTRIBUTE_STANDARD_TYPE "," G_FILE_ATTRIBUTE_STANDARD_CONTENT_TYPE
                                                         "," G_FILE_ATTRIBUTE_ACCESS_CAN_EXECUTE,
                          G_FILE_QUERY_INFO_NONE, nullptr, &error);
    if (!info)
        return {ShellTarget::Unreadable, {}, QString::fromUtf8(error->message)};
    const char *contentType = g_file_info_get_content_type(info);
    if (!contentType)
        return {ShellTarget::Untyped, {}, {}};

    // A launcher file is often marked executable too: it still means its application.
    if (g_content_type_is_a(contentType, "application/x-desktop"))
        return {ShellTarget::Launcher, contentType, {}};
    // Removable and network file systems often mark every file executable: only
    // a program or script is started itself.
    if (g_file_info_get_file_type(info) == G_FILE_TYPE_REGULAR &&
        g_file_info_get_attribute_boolean(info, G_FILE_ATTRIBUTE_ACCESS_CAN_EXECUTE) &&
        g_content_type_can_be_executable(contentType))
        return {ShellTarget::Program, contentType, {}};
    return {ShellTarget::Document, contentType, {}};
}

ShellLaunch launchForShell(const QByteArray &localPath, const ShellTarget &target)
{
    switch (target.kind) {
    case ShellTarget::Launcher:
        return launchDesktopFile(localPath.constData(), nullptr);
    case ShellTarget::Program: // what will not start as a program opens like any document
    case ShellTarget::Document:
        return openWithDefaultApplication(localPath, target.contentType.constData());
    case ShellTarget::Unreadable:
    case ShellTarget::Untyped:
        break;
    }
    return noApplication();
}

void warmUpGio()
{
    // A folder's look: GIO's I/O modules. A name's type: the MIME database.
    const ShellTarget home = inspectForShell(QFile::encodeName(QDir::homePath()));
    g_free(g_content_type_guess("document.txt", nullptr, 0, nullptr));
    // The desktop's applications and their associations, read at the first look-up.
    g_autoptr(GAppInfo) handler = g_app_info_get_default_for_type(
        home.contentType.isEmpty() ? "inode/directory" : home.contentType.constData(), FALSE);
}
