#pragma once

#include <QString>

#include <chrono>
#include <optional>

// One entry as the run hands it to the launcher.
struct RunEntry
{
    int index = -1; // its position in the list
    QString path;   // a shortcut's target in place of the shortcut
    // How long it may run before it is ended; zero: until it ends by itself.
    std::chrono::seconds timeLimit{0};
};

// Launching one entry and waiting for it, as the run sequence needs it.
class Launcher
{
public:
    virtual ~Launcher() = default;

    // The target of a shortcut file (see classifyEntry()); nothing when it cannot be read.
    virtual std::optional<QString> resolveShortcut(const QString &path) = 0;
    // Launches the entry and returns once it has ended (also when its time
    // limit ended it), the launch failed, or a stop was found at a checkpoint
    // of the wait. False when nothing started.
    virtual bool launch(const RunEntry &entry) = 0;
    // One pause of the wait, with the window responsive.
    virtual void pause() = 0;
};
