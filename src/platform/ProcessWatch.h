#pragma once

#include <QObject>

#include <sys/types.h>

class QSocketNotifier;
class QTimer;

// Waits for one child process of ours to end, without a thread and without
// polling: a pidfd watched by the event loop. The child is reaped when it ends,
// so its real exit is seen whatever its exit code. Where the system refuses a
// pidfd, the child is looked at a few times a second instead. A watch destroyed
// before its child ended leaves the reaping to a small background thread, so
// the child never stays a zombie and the destructor never blocks.
class ProcessWatch : public QObject
{
    Q_OBJECT

public:
    explicit ProcessWatch(pid_t pid, QObject *parent = nullptr);
    ~ProcessWatch() override;

    pid_t pid() const { return m_pid; }
    bool hasEnded() const { return m_ended; }

Q_SIGNALS:
    // Delivered once, from the event loop of the thread that created the watch.
    // exitCode: the exit status (0-255), 128 + the signal number for a process
    // ended by a signal, -1 when the process was no child of ours to reap.
    void ended(int exitCode);

private:
    void reap();

    pid_t m_pid;
    int m_pidfd = -1;
    bool m_ended = false;
    QSocketNotifier *m_notifier = nullptr;
    QTimer *m_pollTimer = nullptr;
};
