#include "platform/ProgramFile.h"

#include <QByteArray>
#include <QFile>

#include <climits>
#include <unistd.h>

std::optional<QString> programFilePath()
{
    // The link as bytes: the folder the program was started from, or a link to
    // it, could name it differently.
    QByteArray bytes(PATH_MAX, '\0');
    const ssize_t size = ::readlink("/proc/self/exe", bytes.data(), size_t(bytes.size()));
    if (size <= 0 || size >= bytes.size())
        return std::nullopt;
    bytes.truncate(size);
    const QString path = QFile::decodeName(bytes);
    // A name that does not come back as the same bytes would lead elsewhere.
    if (QFile::encodeName(path) != bytes)
        return std::nullopt;
    return path;
}
