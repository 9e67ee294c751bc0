/*
 * Opens user-named files without blocking on a FIFO or device, then hands the descriptor to QFile.
 * It also makes writes past the file-size limit fail instead of ending the program.
 * openRegularFile checks the descriptor's type with fstat and then clears O_NONBLOCK, so later
 * reads and writes block as usual.
 */
#include "platform/RegularFile.h"

#include "platform/SystemError.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
QString notRegular(mode_t type)
{
    if (S_ISDIR(type))
        return systemErrorText(EISDIR);
    if (S_ISFIFO(type))
        return QStringLiteral("not a regular file but a FIFO");
    if (S_ISSOCK(type))
        return QStringLiteral("not a regular file but a socket");
    return QStringLiteral("not a regular file but a device");
}
} // namespace

bool openRegularFile(QFile &file, const QString &path, QIODevice::OpenMode mode, QString *reason)
{
    const bool writes = mode & QIODevice::WriteOnly;
    // O_NONBLOCK: a FIFO opens at once, whether or not anybody is at its other end.
    const int flags =
        (writes ? O_RDWR | O_APPEND | O_CREAT : O_RDONLY) | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    const int fd = ::open(QFile::encodeName(path).constData(), flags, 0666);
    if (fd < 0) {
        *reason = systemErrorText(errno);
        return false;
    }
    struct stat status = {};
    const bool known = ::fstat(fd, &status) == 0;
    // The check runs on the opened descriptor, not the path, so the file checked is the file used.
    if (!known || !S_ISREG(status.st_mode)) {
        *reason = known ? notRegular(status.st_mode) : systemErrorText(errno);
        ::close(fd);
        return false;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    // With AutoCloseHandle, QFile closes fd later; a failed open leaves it to us.
    if (!file.open(fd, mode, QFileDevice::AutoCloseHandle)) {
        *reason = file.errorString();
        ::close(fd);
        return false;
    }
    return true;
}

void failWritesPastFileSizeLimit()
{
    ::signal(SIGXFSZ, SIG_IGN);
}
