#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// Where a Windows shortcut (.lnk) file leads on this machine.
struct ShortcutTarget
{
    // The path to launch: the link's target where it was found on this machine,
    // else the local path (or network path) the link stores. Empty when the link
    // stores neither.
    QString path;
    // Set when the link names a target of another machine (a Windows path) that
    // was not found here: that name, for the failure message.
    QString missingTarget;
};

// Reads the link's target; nothing when the file cannot be read as a shortcut.
// Arguments, working folder and icon are not read.
//
// A stored target that is a path of this system is used as it is. One of
// another machine (a drive-letter or UNC path, or none at all) is looked for
// here: first at the link's relative path, taken from the folder that holds the
// link file, then under a mounted volume with the label recorded in the link.
// These look-ups ignore letter case when the exact name is not there. On
// Windows the stored target is used as it is.
//
// volumeRoots: folders whose sub-folders are volumes mounted under their label
// (tests give their own); empty means where this system mounts them, together
// with any mount that carries the label.
std::optional<ShortcutTarget> readShortcut(const QString &linkFile,
                                           const QStringList &volumeRoots = {});
