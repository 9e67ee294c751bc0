/*
 * Does the POSIX side of staged saving. writeStagedFile() checks the target, creates a new file
 * beside it under a random name, copies the target's mode, writes the content and closes the file,
 * and unlinks it on any failure. syncFile(), syncFolder() and renameOver() wrap fsync() and
 * rename().
 */
#include "platform/FileCommit.h"

#include "platform/SystemError.h"

#include <QFile>
#include <QRandomGenerator>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString systemReason()
{
    return systemErrorText(errno);
}

// A file of its own: O_EXCL, so an existing file or link is never written through.
int createBeside(const QByteArray &target, QByteArray *path)
{
    // Tries up to 100 random names. Only a name clash starts another try; any other error returns
    // -1 at once, with errno left for the caller.
    for (int attempt = 0; attempt < 100; ++attempt) {
        *path = target + StagedFileMark +
                QByteArray::number(QRandomGenerator::global()->generate(), 36);
        // 0666 as for any new file: the umask takes off what the user's files do not get.
        const int fd = ::open(path->constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return -1;
}

bool writeAll(int fd, QByteArrayView content)
{
    const char *data = content.constData();
    qsizetype left = content.size();
    while (left > 0) {
        const ssize_t written = ::write(fd, data, size_t(left));
        if (written < 0) {
            // A write interrupted by a signal is tried again, and a partial write moves the
            // position on and loops.
            if (errno == EINTR)
                continue;
            return false;
        }
        data += written;
        left -= written;
    }
    return true;
}

} // namespace

StagedFile writeStagedFile(const QString &target, const ContentSource &produce)
{
    const QByteArray targetPath = QFile::encodeName(target);
    struct stat old = {};
    // stat() follows links, so a target that is a link is checked against, and gets the mode of,
    // the file it points to.
    const bool exists = ::stat(targetPath.constData(), &old) == 0;
    if (exists && S_ISDIR(old.st_mode))
        return {{}, systemErrorText(EISDIR)};
    if (exists && ::access(targetPath.constData(), W_OK) != 0)
        return {{}, systemReason()};

    QByteArray path;
    const int fd = createBeside(targetPath, &path);
    if (fd < 0)
        return {{}, systemReason()};
    // Masking with 07777 keeps the permission, setuid, setgid and sticky bits and drops the
    // file-type bits.
    bool written = (!exists || ::fchmod(fd, old.st_mode & 07777) == 0) &&
                   produce([fd](QByteArrayView piece) { return writeAll(fd, piece); });
    // errno is read at once, before close() can change it.
    QString error = written ? QString() : systemReason();
    // close() reports what a file system writing late (over the network) could not write.
    if (::close(fd) != 0 && written) {
        written = false;
        error = systemReason();
    }
    if (!written) {
        ::unlink(path.constData());
        return {{}, error};
    }
    return {QFile::decodeName(path), {}};
}

bool syncFile(const QString &path, QString *error)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    const bool synced = fd >= 0 && ::fsync(fd) == 0;
    if (!synced)
        *error = systemReason();
    if (fd >= 0)
        ::close(fd);
    return synced;
}

bool renameOver(const QString &staged, const QString &target, QString *error)
{
    if (::rename(QFile::encodeName(staged).constData(), QFile::encodeName(target).constData()) == 0)
        return true;
    *error = systemReason();
    return false;
}

bool syncFolder(const QString &folder)
{
    const int fd =
        ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool synced = ::fsync(fd) == 0;
    ::close(fd);
    return synced;
}
