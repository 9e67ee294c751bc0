#include "platform/SystemError.h"

#include "platform/MessageCatalog.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <libintl.h>
#include <unistd.h>

QString systemErrorText(int error)
{
    // Not strerror(): that one speaks the language of the locale.
    if (const char *text = ::strerrordesc_np(error))
        return QString::fromLatin1(text);
    return QStringLiteral("error %1").arg(error);
}

QString shownErrorText(int error)
{
    // Read from the catalogue itself: going through gettext would need a
    // Japanese locale generated on the machine, which a display machine
    // running in another language seldom has.
    static const MessageCatalog japanese(QFile::decodeName(::bindtextdomain("libc", nullptr)) +
                                         QStringLiteral("/ja/LC_MESSAGES/libc.mo"));
    const char *english = ::strerrordesc_np(error);
    const QString text = english ? japanese.translation(english) : QString();
    return text.isEmpty() ? systemErrorText(error) : text;
}

int readErrorNumber(const QString &path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return errno;
    char byte;
    const bool readable = ::read(fd, &byte, 1) >= 0;
    const int error = errno;
    ::close(fd);
    return readable ? 0 : error;
}
