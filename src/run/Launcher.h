#pragma once

#include <QString>

// Launching one entry and waiting for it, as the run sequence needs it.
class Launcher
{
public:
    virtual ~Launcher() = default;

    // The target of a shortcut file (or a fixed text when the path is none).
    virtual QString ResolveShortcut(const QString &path) = 0;
    // Launches `path` and returns once it has ended, the launch failed, or a
    // stop was found at a checkpoint of the wait. False when nothing started.
    virtual bool RunItem(const QString &path) = 0;
    // One pause of the wait, with the window responsive.
    virtual void pause() = 0;
};
