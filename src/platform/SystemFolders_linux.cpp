/*
 * Finds the user's settings and state folders and the machine's settings folder on Linux from the
 * XDG environment variables. Every value passes through absoluteFolder, which drops empty or
 * relative paths and cleans the rest, so an unusable variable falls back to a default under the
 * home folder. The home folder is $HOME, or the password database's entry for the real user when
 * $HOME is unusable; with neither, the user folders come back empty.
 */
#include "platform/SystemFolders.h"

#include <QDir>

#include <pwd.h>
#include <unistd.h>

namespace {

// Relative paths in the XDG variables are invalid and ignored.
QString absoluteFolder(const QString &path)
{
    if (path.isEmpty() || !QDir::isAbsolutePath(path))
        return {};
    return QDir::cleanPath(path);
}

QString homeFolder()
{
    const QString home = absoluteFolder(qEnvironmentVariable("HOME"));
    if (!home.isEmpty())
        return home;
    passwd entry{};
    passwd *found = nullptr;
    char buffer[4096];
    // getpwuid_r keeps the entry's strings in buffer; a failed lookup, or no entry for the user
    // (found left null), gives no home.
    if (getpwuid_r(getuid(), &entry, buffer, sizeof buffer, &found) != 0 || !found)
        return {};
    return absoluteFolder(QFile::decodeName(found->pw_dir));
}

// A home of "/" gives "/.config", never "//.config".
QString joined(const QString &folder, const QString &name)
{
    return QDir::cleanPath(folder + QLatin1Char('/') + name);
}

} // namespace

QString userConfigFolder()
{
    const QString configHome = absoluteFolder(qEnvironmentVariable("XDG_CONFIG_HOME"));
    if (!configHome.isEmpty())
        return configHome;
    const QString home = homeFolder();
    return home.isEmpty() ? QString() : joined(home, QStringLiteral(".config"));
}

QString userStateFolder()
{
    const QString stateHome = absoluteFolder(qEnvironmentVariable("XDG_STATE_HOME"));
    if (!stateHome.isEmpty())
        return stateHome;
    const QString home = homeFolder();
    return home.isEmpty() ? QString() : joined(home, QStringLiteral(".local/state"));
}

QString commonConfigFolder()
{
    const QStringList dirs =
        qEnvironmentVariable("XDG_CONFIG_DIRS").split(QLatin1Char(':'), Qt::SkipEmptyParts);
    // Entries are tried in order and the first absolute one wins: "rel:/opt/xdg" gives /opt/xdg,
    // and a value holding only relative paths falls back to /etc/xdg.
    for (const QString &dir : dirs) {
        const QString folder = absoluteFolder(dir);
        if (!folder.isEmpty())
            return folder;
    }
    return QStringLiteral("/etc/xdg");
}
