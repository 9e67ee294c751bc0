#pragma once

#include "platform/ShortcutReader.h"
#include "platform/ShowMode.h"
#include "run/Launcher.h"
#include "run/RunEvent.h"

#include <QObject>

#include <chrono>
#include <memory>
#include <optional>

class LaunchCloser;
class ProcessRunner;
class UserMessages;
class WindowPlacer;
struct RunFlags;

// Launches one entry and waits for its end: a program file directly (its
// extension contains ".exe"), anything else through the desktop's "open". The
// entry is its launch (see LaunchWatch): it has ended once nothing of it runs,
// the program it handed over to included. The wait notices the end at the end
// of the pause in which it came, or at once while RunFlags::seamless is set. An entry that runs
// past its time limit, or that Skip ends, is closed politely (see LaunchCloser) and the wait ends
// as soon as nothing of it runs any more; one whose window stops answering (see HangWatch) is ended
// the same way from the terminate step on. Tells its observer of each launch, end and failure, and
// of each entry that its limit, Skip or a hang ended, with the step of the close that ended it. The
// display mode is RunFlags::showMode at the moment of each launch.
class ItemLauncher : public QObject, public Launcher
{
    Q_OBJECT

public:
    static constexpr int DefaultPauseMs = 2000;
    // The direct route looks at a stop request after every this many pauses.
    static constexpr int PausesPerCheckpoint = 101;

    ItemLauncher(RunFlags &flags, UserMessages &messages, int pauseMs = DefaultPauseMs,
                 QObject *parent = nullptr);
    ~ItemLauncher() override;

    std::optional<QString> resolveShortcut(const QString &path) override;
    void launch(const RunEntry &entry, LaunchDone done) override;
    void adopt(const RunEntry &entry, const AdoptedLaunch &launch, LaunchDone done) override;
    void pause(std::function<void()> done) override;
    bool endCurrentEntry() override;
    void pauseLimit() override;
    void resumeLimit(std::chrono::milliseconds left) override;
    void setCloseGrace(std::chrono::milliseconds grace) override { m_closeGrace = grace; }
    void setHungAfter(std::chrono::milliseconds hungAfter) override { m_hungAfter = hungAfter; }

    ProcessRunner &runner() { return *m_runner; }
    // The mode chosen at the last launch that had one (normal before any): what a
    // program started directly gets when no mode is chosen (see ShowMode).
    ShowMode lastChosenShow() const { return m_lastChosenShow; }

private:
    // What a failed launch names on its second line: what failed (the entry, or
    // the shortcut it came from), the target a shortcut looked for, and why: in
    // English, and the system's error number behind it, if any, for the box.
    struct FailureCause
    {
        QString path;
        QString target;
        QString reason;
        int systemError = 0;
    };
    // The shortcut resolved last, and what it gave (nothing when it could not be read).
    struct ResolvedShortcut
    {
        QString link;
        std::optional<ShortcutTarget> target;
    };
    class Wait;

    void launchDirectly(const RunEntry &entry, LaunchDone done);
    void openThroughShell(const RunEntry &entry, ShowMode show, LaunchDone done);
    // Why a shortcut entry leaves nothing to launch: it cannot be read, names no
    // file, or names one of another machine that is not here.
    std::optional<FailureCause> shortcutFault(const RunEntry &entry);
    // What a launch of `entry` that failed for `reason` names.
    static FailureCause causeOf(const RunEntry &entry, const QString &reason, int systemError);
    // Tells the observer, then shows the fixed text and below it what failed and
    // why. Every failure of a shortcut entry reads alike, whatever the route.
    void launchFailed(const RunEntry &entry, std::optional<LaunchRoute> route, const QString &text,
                      const FailureCause &cause, LaunchDone done);
    // The wait for the entry is over: it goes, and the run hears how.
    void waitOver(LaunchDone done, LaunchOutcome outcome, std::chrono::milliseconds ran);
    // Calls `callback` from the event loop after `ms`.
    void later(int ms, std::function<void()> callback);

    RunFlags &m_flags;
    UserMessages &m_messages;
    ShowMode m_lastChosenShow = ShowMode::Normal;
    int m_pauseMs;
    ProcessRunner *m_runner;
    WindowPlacer *m_windowPlacer;
    LaunchCloser *m_closer;
    std::chrono::milliseconds m_closeGrace{5000};
    // Zero: a hang is never judged.
    std::chrono::milliseconds m_hungAfter{0};
    // The entry being waited for, while there is one with a process of ours.
    std::unique_ptr<Wait> m_wait;
    // So that the launch of its entry knows what the shortcut gave without reading it again.
    ResolvedShortcut m_lastShortcut;
    // Cuts the callbacks still due when the launcher goes.
    QObject m_callbacks;
};
