#include "platform/ProgramFile.h"

#include <QCoreApplication>

std::optional<QString> programFilePath()
{
    // Windows names every file in UTF-16, which a QString holds as it is.
    const QString path = QCoreApplication::applicationFilePath();
    if (path.isEmpty())
        return std::nullopt;
    return path;
}
