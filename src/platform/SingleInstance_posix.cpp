#include "platform/SingleInstance.h"

#include <QDir>
#include <QFile>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
QString defaultFolder(QString *userSuffix)
{
    QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QDir(runtime).exists())
        return runtime;
    *userSuffix = QLatin1Char('-') + QString::number(getuid());
    return QDir::tempPath();
}

// In a shared folder another user could have made the lock file: only a plain
// file of our own counts.
bool isOwnPlainFile(int fd)
{
    struct stat status = {};
    return fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && status.st_uid == getuid();
}
} // namespace

SingleInstance::SingleInstance(const QString &name, const QString &folder, QObject *parent)
    : QObject(parent)
{
    QString suffix;
    const QString dir = folder.isEmpty() ? defaultFolder(&suffix) : folder;
    const QString base = QDir(dir).filePath(name + suffix);
    m_lockPath = base + QStringLiteral(".lock");
    m_socketPath = base + QStringLiteral(".sock");
}

SingleInstance::~SingleInstance()
{
    if (m_lockFd >= 0)
        ::close(m_lockFd);
}

bool SingleInstance::tryAcquire()
{
    // O_CLOEXEC: launched programs must not inherit the lock and keep it alive.
    const int fd = ::open(QFile::encodeName(m_lockPath).constData(),
                          O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return true;
    if (!isOwnPlainFile(fd)) {
        ::close(fd);
        return true;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const bool heldByAnother = errno == EWOULDBLOCK;
        ::close(fd);
        return !heldByAnother;
    }
    m_lockFd = fd;
    return true;
}

bool SingleInstance::holdsLock() const
{
    return m_lockFd >= 0;
}
