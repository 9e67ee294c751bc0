#include "platform/SystemError.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

QString systemErrorText(int error)
{
    // Not strerror(): that one speaks the language of the locale.
    if (const char *text = ::strerrordesc_np(error))
        return QString::fromLatin1(text);
    return QStringLiteral("error %1").arg(error);
}

QString readErrorOf(const QString &path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return systemErrorText(errno);
    char byte;
    const bool readable = ::read(fd, &byte, 1) >= 0;
    const int error = errno;
    ::close(fd);
    return readable ? QString() : systemErrorText(error);
}
