#pragma once

#include "platform/ProcessExit.h"
#include "platform/ShowMode.h"

#include <QObject>
#include <QString>

class LaunchWatch;

// A program started, or the system's reason why it did not start.
struct ProcessStart
{
    qint64 pid = -1;
    QString error;
    // The system's error number behind `error`; 0 for a reason of the program's own.
    int systemError = 0;

    bool started() const { return pid > 0; }
};

// Starts a program file directly and reports the end of its launch (see
// LaunchWatch: the program and whatever of its launch it started) on the UI
// thread. One program at a time: a start while the previous launch runs is
// refused.
class ProcessRunner : public QObject
{
    Q_OBJECT

public:
    enum class State
    {
        Ready,
        Waiting
    };

    explicit ProcessRunner(QObject *parent = nullptr);
    ~ProcessRunner() override;

    State state() const;

    // Starts `program` itself: no shell, no arguments, in a session of its own so
    // that it outlives us, with our environment and current folder. Windows
    // hands it `show` for its first window; on Linux the window placer applies
    // it afterwards. Refused, with the state unchanged, when the system cannot
    // start it or the runner still waits for an earlier program.
    ProcessStart run(const QString &program, ShowMode show = ShowMode::Normal);

Q_SIGNALS:
    // Once per successful run, once nothing of the launch runs any more, with
    // how the program itself ended; state() is Ready again by then.
    void terminated(const ProcessExit &exit);

private:
    LaunchWatch *m_watch = nullptr;
};

// Starts `program` as run() does, without any waiting.
ProcessStart spawnInOwnSession(const QString &program);
