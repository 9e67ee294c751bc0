#include "platform/SingleInstance.h"

#include <QDir>
#include <QFile>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// In a shared folder another user could have made the lock file: only a plain
// file of our own counts.
bool isOwnPlainFile(int fd)
{
    struct stat status = {};
    return fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && status.st_uid == getuid();
}
} // namespace

SingleInstance::SingleInstance(const QString &name, QObject *parent) : QObject(parent)
{
    // Every instance tries the same locations in the same order, decided by its
    // environment alone: whether a folder exists or can be written may change
    // while an instance runs (the runtime folder is created by the desktop, or
    // by Qt itself at start-up).
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (QDir::isAbsolutePath(runtime)) {
        const QString base = QDir(runtime).filePath(name);
        m_locations.append({base + QStringLiteral(".lock"), base + QStringLiteral(".sock")});
    }
    const QString base =
        QDir(QDir::tempPath()).filePath(name + QLatin1Char('-') + QString::number(getuid()));
    m_locations.append({base + QStringLiteral(".lock"), base + QStringLiteral(".sock")});
}

SingleInstance::SingleInstance(const QString &name, const QStringList &folders, QObject *parent)
    : QObject(parent)
{
    for (const QString &folder : folders) {
        const QString base = QDir(folder).filePath(name);
        m_locations.append({base + QStringLiteral(".lock"), base + QStringLiteral(".sock")});
    }
}

SingleInstance::~SingleInstance()
{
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
