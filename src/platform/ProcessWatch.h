#pragma once

#include <QObject>

#include <sys/types.h>

class QSocketNotifier;
class QTimer;
class QWinEventNotifier;

// Waits for one process that we launched to end, without a thread and without
// polling, so its real exit is seen whatever its exit code.
//
// Linux: a pidfd watched by the event loop, and the child reaped when it ends.
// Where the system refuses a pidfd, the child is looked at a few times a second
// instead. A watch destroyed before its child ended leaves the reaping to a
// small background thread, so the child never stays a zombie and the destructor
// never blocks.
//
// Windows: the process handle, signalled when the process ends, watched by the
// event loop.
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
    // exitCode: the exit status (0-255; on Windows the whole exit code), 128 +
    // the signal number for a process ended by a signal, -1 when the process
    // was no child of ours to reap (on Windows: already gone or not ours).
    void ended(int exitCode);

private:
    void reap();

    pid_t m_pid;
    bool m_ended = false;
#ifdef Q_OS_WIN
    void *m_process = nullptr; // the process handle
    QWinEventNotifier *m_notifier = nullptr;
#else
    int m_pidfd = -1;
    QSocketNotifier *m_notifier = nullptr;
    QTimer *m_pollTimer = nullptr;
#endif
};
