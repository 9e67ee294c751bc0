#pragma once

#include "platform/ProcessExit.h"

#include <QObject>
#include <QString>

#include <sys/types.h>

class ProcessWatch;

// A program started, or the system's reason why it did not start.
struct ProcessStart
{
    pid_t pid = -1;
    QString error;

    bool started() const { return pid > 0; }
};

// Starts a program file directly and reports its end on the UI thread.
// One program at a time: a start while the previous one runs is refused.
class ProcessRunner : public QObject
{
    Q_OBJECT

public:
    enum State
    {
        psReady,
        psWaiting
    };

    explicit ProcessRunner(QObject *parent = nullptr);
    ~ProcessRunner() override;

    State state() const;

    // The show value handed to the next program: 1 normal, 3 maximized.
    int showWindow() const { return m_showWindow; }
    void setShowWindow(int value) { m_showWindow = value; }

    // Starts `program` itself: no shell, no arguments, in a session of its own so
    // that it outlives us, with our environment and current folder. Refused,
    // with the state unchanged, when the system cannot start it or the runner
    // still waits for an earlier program.
    ProcessStart run(const QString &program);

Q_SIGNALS:
    // Once per successful run, after the program has ended; state() is psReady
    // again by then.
    void terminated(const ProcessExit &exit);

private:
    ProcessWatch *m_watch = nullptr;
    int m_showWindow = 1;
};

// Starts `program` as run() does, without any waiting.
ProcessStart spawnInOwnSession(const QString &program);
