#pragma once

#include "run/CrashLoopGuard.h"
#include "run/Launcher.h"
#include "run/RunStatus.h"

#include <QObject>

#include <chrono>
#include <optional>

class EntryList;
class RunObserver;
struct RunEvent;
struct RunFlags;

// The run over the list: every ticked entry is launched and waited for, in list
// order; Loop starts again at the top; Stop ends the run after the current
// program. The run goes on from the event loop, a step each time the launcher
// is done with an entry: start() launches the first entry and returns. An
// entry that fails at once again and again is set aside for a while (see
// CrashLoopGuard): the run passes over it as over an unticked one. Tells its
// observer when a stop takes effect, when a new pass begins and when an entry
// is set aside.
class RunSequence : public QObject
{
    Q_OBJECT

public:
    // `clock` measures how long entries ran and how long they stay set aside.
    RunSequence(EntryList &list, Launcher &launcher, RunFlags &flags,
                CrashLoopGuard::Clock clock = steadyClock, QObject *parent = nullptr);

    // The system's monotonic clock.
    static std::chrono::milliseconds steadyClock();

    void setObserver(RunObserver *observer) { m_observer = observer; }

    void start();
    // Goes on where an earlier run was cut off: in pass `pass` at `position`.
    // `adopted`, the entry there, still runs from before: it is waited for
    // rather than launched again.
    void resume(int pass, int position, const std::optional<AdoptedLaunch> &adopted);
    void stop();
    void setLoop(bool on);

    void setCrashLoopRules(const CrashLoopGuard::Rules &rules) { m_guard.setRules(rules); }
    // The positions of the entries that are set aside now.
    QList<int> setAsideEntries() const;

    bool isStartEnabled() const { return m_startEnabled; }
    bool isRunning() const { return m_running; }
    RunState state() const;
    // Where the run is: its pass (from 1) and position in the list.
    int pass() const { return m_pass; }
    int position() const { return m_position; }

Q_SIGNALS:
    void startEnabledChanged(bool enabled);
    // A run has begun, or it has ended (also when an error ended it).
    void runningChanged(bool running);
    // An error ended the run (the list lost the position it was at); Start
    // stays disabled until a Stop, as a run cut short does not finish.
    void failed(const QString &message);

private:
    // Goes through the positions from the one the run is at, and on into the
    // next passes, up to the next launch, pause or end.
    void advance();
    // The launcher is done with the entry at the run's position.
    void entryDone(LaunchOutcome outcome, std::chrono::milliseconds ran);
    void reportSetAside(int position, const QString &text) const;
    // Goes on from the position after the run's one.
    void nextPosition();
    // After each position: false when a stop took effect there.
    bool goesOnAfter(int position);
    // At the end of a pass: true when the next one begins at once; otherwise
    // the run has finished, or a pause comes first.
    bool nextPassFollowsAtOnce();
    void beginPass();
    // A stop took effect after `position` (-1: between passes).
    void reportStop(int position) const;
    void report(const RunEvent &event) const;
    void setStartEnabled(bool enabled);
    void setRunning(bool running);
    void finish();

    EntryList &m_list;
    Launcher &m_launcher;
    RunFlags &m_flags;
    RunObserver *m_observer = nullptr;
    bool m_startEnabled = true;
    bool m_running = false;
    // Where the run is: the pass, the position, and how many positions this
    // run goes through (entries added later lie outside it).
    int m_pass = 0;
    int m_position = 0;
    int m_count = 0;
    // What the pass has done so far.
    struct PassSoFar
    {
        bool launched = false; // a launch was tried
        bool started = false;  // and one started
        // A ticked entry was passed over as set aside.
        bool passedOverSetAside = false;
    } m_thisPass;
    CrashLoopGuard m_guard;
    // The entry at the run's position as it was launched.
    QString m_launchedText;
};
