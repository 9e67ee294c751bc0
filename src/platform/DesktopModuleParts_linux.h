#pragma once

#include "platform/DesktopModule_linux.h"

// The functions of the desktop module behind its table (DesktopModule).

// GIO's side of the shell route (DesktopGio_linux.cpp).
ShellTarget inspectForShell(const QByteArray &localPath);
ShellLaunch launchForShell(const QByteArray &localPath, const ShellTarget &target);
void warmUpGio();

// A Windows shortcut's target, as readShortcut() tells it (ShortcutLink_linux.cpp).
std::optional<ShortcutTarget> readLinkTarget(const QString &linkFile,
                                             const QStringList &volumeRoots);
