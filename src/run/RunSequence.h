#pragma once

#include "run/RunStatus.h"

#include <QObject>

class EntryList;
class Launcher;
class RunObserver;
struct RunEvent;
struct RunFlags;

// The run over the list: every ticked entry is launched and waited for, in list
// order; Loop starts again at the top; Stop ends the run after the current
// program. start() returns only when the run ends; the window's handlers run
// inside its waits. Tells its observer when a stop takes effect and when a new
// pass begins.
class RunSequence : public QObject
{
    Q_OBJECT

public:
    RunSequence(EntryList &list, Launcher &launcher, RunFlags &flags, QObject *parent = nullptr);

    void setObserver(RunObserver *observer) { m_observer = observer; }

    void start();
    void stop();
    void setLoop(bool on);

    bool isStartEnabled() const { return m_startEnabled; }
    bool isRunning() const { return m_activeRuns > 0; }
    RunState state() const;

Q_SIGNALS:
    void startEnabledChanged(bool enabled);
    // A run has begun, or it has ended (also when an error ended it).
    void runningChanged(bool running);

private:
    // One pass over the first `count` positions; true when it started anything.
    bool runPass(int count);
    // A stop took effect after `position` (-1: between passes).
    void reportStop(int position) const;
    void report(const RunEvent &event) const;
    void setStartEnabled(bool enabled);
    void finish();

    EntryList &m_list;
    Launcher &m_launcher;
    RunFlags &m_flags;
    RunObserver *m_observer = nullptr;
    bool m_startEnabled = true;
    int m_activeRuns = 0;
};
