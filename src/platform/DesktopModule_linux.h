#pragma once

#include "platform/OnDemandModule.h"
#include "platform/ShellOpen.h"
#include "platform/ShortcutReader.h"

#include <QByteArray>

// What GIO and liblnk answer for the rest of platform/. They live in a module
// of their own (lantora-desktop.so), loaded at the first document, shortcut or
// warm-up, so that the start-up does not load them.

// A file to open through the shell, as GIO sees it.
struct ShellTarget
{
    enum Kind
    {
        Unreadable, // cannot be looked at: `error` says why
        Untyped,    // no type, so no application for it
        Launcher,   // a .desktop file: its application is launched
        Program,    // a program or script: started itself
        Document    // opened with the default application of its type
    };
    Kind kind = Unreadable;
    QByteArray contentType;
    QString error;
};

struct DesktopModule
{
    ShellTarget (*inspect)(const QByteArray &localPath);
    // Launches the application of a Launcher, or of any other target the
    // default application of its type, with the file.
    ShellLaunch (*launch)(const QByteArray &localPath, const ShellTarget &target);
    // Reads what GIO reads at its first look-ups (its I/O modules, the MIME
    // database, the desktop's applications and their associations), so that
    // the first document opens as quickly as the later ones.
    void (*warmUp)();
    std::optional<ShortcutTarget> (*readShortcut)(const QString &linkFile,
                                                  const QStringList &volumeRoots);
};

// The module's entry: its table.
extern "C" const DesktopModule *lantoraDesktopModule();

inline const DesktopModule *desktopModule(QString *error)
{
    return onDemandTable<DesktopModule>("lantora-desktop.so", "lantoraDesktopModule", error);
}
