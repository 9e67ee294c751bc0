#include "platform/ShortcutReader.h"

#include "platform/DesktopModule_linux.h"

std::optional<ShortcutTarget> readShortcut(const QString &linkFile, const QStringList &volumeRoots)
{
    // Without the module that reads links, no link can be read.
    const DesktopModule *desktop = desktopModule(nullptr);
    return desktop ? desktop->readShortcut(linkFile, volumeRoots) : std::nullopt;
}
