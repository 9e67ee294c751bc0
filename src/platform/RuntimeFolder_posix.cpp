/*
 * Finds the user's runtime folder: $XDG_RUNTIME_DIR when it is absolute, else usersRoot/<uid> only
 * if that is a real directory this user owns with mode 0700.
 */
#include "platform/RuntimeFolder.h"

#include <QDir>
#include <QFile>

#include <sys/stat.h>
#include <unistd.h>

QString userRuntimeFolder(const QString &usersRoot)
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (QDir::isAbsolutePath(runtime))
        return runtime;
    const QString folder = QDir(usersRoot).filePath(QString::number(getuid()));
    struct stat status = {};
    if (::lstat(QFile::encodeName(folder).constData(), &status) != 0 || !S_ISDIR(status.st_mode) ||
        status.st_uid != getuid() || (status.st_mode & 07777) != S_IRWXU)
        return {};
    return folder;
}
