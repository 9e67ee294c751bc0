#include "platform/SingleInstance.h"

#include "platform/RuntimeFolder.h"
#include "platform/SystemFolders.h"

#include <QDir>
#include <QFile>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {
// In a shared folder another user could have made the lock file: only a plain
// file of our own counts.
bool isOwnPlainFile(int fd)
{
    struct stat status = {};
    return fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && status.st_uid == getuid();
}

// A socket's path must fit in its address; a folder too deep for it (a long
// home folder's path) still holds the lock, and the socket goes beside a later one.
QString socketPathFor(const QString &base)
{
    const QString path = base + QStringLiteral(".sock");
    return QFile::encodeName(path).size() < qsizetype(sizeof(sockaddr_un::sun_path)) ? path
                                                                                     : QString();
}

// Made if missing; nobody else must be able to make a file in it, so that no
// other user can take the lock's place first. Why not, or nothing.
QString privateFolderProblem(const QString &folder)
{
    QDir().mkpath(QFileInfo(folder).path());
    const QByteArray path = QFile::encodeName(folder);
    if (::mkdir(path.constData(), S_IRWXU) != 0 && errno != EEXIST)
        return qt_error_string(errno);
    struct stat status = {};
    if (::lstat(path.constData(), &status) != 0)
        return qt_error_string(errno);
    if (!S_ISDIR(status.st_mode) || status.st_uid != getuid() ||
        (status.st_mode & (S_IWGRP | S_IWOTH)) != 0)
        return QStringLiteral("its folder is not this user's alone");
    return {};
}
} // namespace

SingleInstance::SingleInstance(const QString &name, QObject *parent) : QObject(parent)
{
    // Every instance tries the same locations in the same order, decided by its
    // environment alone: whether a folder exists or can be written may change
    // while an instance runs (the runtime folder is created by the desktop, or
    // by Qt itself at start-up).
    const auto add = [this](const QString &base, bool privateFolder) {
        m_locations.append({base + QStringLiteral(".lock"), socketPathFor(base), privateFolder});
    };
    // A command from cron or `sudo -u` has no XDG_RUNTIME_DIR, yet the
    // instance of the user's desktop session listens in that folder.
    const QString runtime = userRuntimeFolder();
    if (!runtime.isEmpty())
        add(QDir(runtime).filePath(name), false);
    // Without a runtime folder, a folder that no other user can write: the
    // temporary folder is anybody's, and a file put there first would switch
    // single instance off.
    const QString state = userStateFolder();
    if (!state.isEmpty())
        add(QDir(state).filePath(QStringLiteral("Pelmora/Lantora/instance/")) + name, true);
    add(QDir(QDir::tempPath()).filePath(name + QLatin1Char('-') + QString::number(getuid())),
        false);
}

SingleInstance::SingleInstance(const QString &name, const QStringList &folders, QObject *parent)
    : QObject(parent)
{
    for (const QString &folder : folders) {
        const QString base = QDir(folder).filePath(name);
        m_locations.append({base + QStringLiteral(".lock"), socketPathFor(base)});
    }
}

std::unique_ptr<SingleInstance> SingleInstance::inSession(quint32) const
{
    auto same = std::make_unique<SingleInstance>(QString(), QStringList());
    same->m_locations = m_locations;
    return same;
}

std::optional<quint32> SingleInstance::consoleSessionElsewhere()
{
    return std::nullopt;
}

SingleInstance::~SingleInstance()
{
    // The socket goes while the lock still says it is ours.
    stopListening();
    release();
}

void SingleInstance::release()
{
    for (const HeldLock &held : std::as_const(m_held))
        ::close(int(held.handle));
    m_held.clear();
}

SingleInstance::Lock SingleInstance::tryLock(qsizetype location)
{
    const QString &path = m_locations.at(location).lockPath;
    const auto failed = [&](const QString &reason) {
        m_failures << QDir::toNativeSeparators(path) + QStringLiteral(": ") + reason;
        return Lock::Unavailable;
    };
    if (m_locations.at(location).privateFolder) {
        if (const QString problem = privateFolderProblem(QFileInfo(path).path());
            !problem.isEmpty())
            return failed(problem);
    }
    // O_CLOEXEC: launched programs must not inherit the lock and keep it alive.
    const int fd = ::open(QFile::encodeName(path).constData(),
                          O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return failed(qt_error_string(errno));
    if (!isOwnPlainFile(fd)) {
        ::close(fd);
        return failed(QStringLiteral("not a file of this user"));
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        ::close(fd);
        return error == EWOULDBLOCK ? Lock::HeldElsewhere : failed(qt_error_string(error));
    }
    m_held.append({location, fd});
    return Lock::Acquired;
}
