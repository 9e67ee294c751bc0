#pragma once

#include "run/RunEvent.h"

#include <QString>

#include <chrono>
#include <functional>
#include <optional>

// One entry as the run hands it to the launcher.
struct RunEntry
{
    int index = -1; // its position in the list
    QString path;   // a shortcut's target in place of the shortcut
    // How long it may run before it is ended; zero: until it ends by itself.
    std::chrono::seconds timeLimit{0};
    // The shortcut file `path` came from; empty for an entry that is none.
    QString shortcut = {};
};

// How the launcher was done with an entry.
enum class LaunchOutcome
{
    NotStarted, // the launch failed
    Ended,      // it ended by itself, well or in a way not known; or the wait
                // was left while it runs
    Failed,     // it ended by itself with an exit code other than 0, or a signal
    EndedByUs   // its time limit, Skip or a hang ended it
};

// An entry that an earlier Lantora launched and that still runs.
struct AdoptedLaunch
{
    qint64 pid = -1; // its program, which leads the launch
    QString path;    // as it was launched (a shortcut's target)
    LaunchRoute route = LaunchRoute::Direct;
    std::chrono::milliseconds ran{0}; // how long it has run already
};

// Launching one entry and waiting for it, as the run sequence needs it. Every
// wait runs on the event loop: a call starts it and returns at once, and its
// callback comes later from the event loop, never from inside the call.
class Launcher
{
public:
    // ran: how long the entry ran, from its launch to its end (to the end of
    // the wait while it runs on; zero when it did not start).
    using LaunchDone = std::function<void(LaunchOutcome outcome, std::chrono::milliseconds ran)>;

    virtual ~Launcher() = default;

    void setObserver(RunObserver *observer) { m_observer = observer; }

    // The target of a shortcut file (see classifyEntry()); nothing when it cannot be read.
    virtual std::optional<QString> resolveShortcut(const QString &path) = 0;
    // Launches the entry; `done` follows once it has ended (also when its time
    // limit, Skip or a hang ended it), the launch failed, or a stop was found
    // at a checkpoint of the wait.
    virtual void launch(const RunEntry &entry, LaunchDone done) = 0;
    // Waits for an entry that an earlier Lantora launched, as if this one had
    // launched it: its time limit counts from its real start, and Skip and the
    // limit end it the same way. `done` as for launch().
    virtual void adopt(const RunEntry &entry, const AdoptedLaunch &launch, LaunchDone done) = 0;
    // One pause between two passes; `done` follows at its end.
    virtual void pause(std::function<void()> done) = 0;
    // Skip: ends the entry being waited for; false when none runs or it is
    // already being ended.
    virtual bool endCurrentEntry() = 0;
    // The running entry's time limit waits (someone uses the entry) until
    // resumeLimit(), which gives how long it has left from then on. Nothing for
    // an entry without a limit, or one that is being ended.
    virtual void pauseLimit() = 0;
    virtual void resumeLimit(std::chrono::milliseconds left) = 0;
    // How long each step of ending an entry waits for it before the next one.
    virtual void setCloseGrace(std::chrono::milliseconds grace) = 0;
    // How long a window of the entry may go without answering before the entry
    // counts as hung and is ended; zero: never.
    virtual void setHungAfter(std::chrono::milliseconds hungAfter) = 0;

protected:
    void report(const RunEvent &event) const
    {
        if (m_observer)
            m_observer->runEvent(event);
    }

private:
    RunObserver *m_observer = nullptr;
};
