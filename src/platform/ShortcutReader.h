#pragma once

#include <QString>

// The target path stored in a Windows shortcut (.lnk) file: its local path, or
// else its network path. Empty when the file cannot be read or the link has no
// file-system target. Arguments, working folder and icon are not read.
QString shortcutTargetPath(const QString &linkFile);
