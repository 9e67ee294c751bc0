#pragma once

#include <QObject>

#include <sys/types.h>

class QSocketNotifier;

// Waits for one child process of ours to end, without a thread and without
// polling: a pidfd watched by the event loop. The child is reaped when it ends,
// so its real exit is seen whatever its exit code.
class ProcessWatch : public QObject
{
    Q_OBJECT

public:
    explicit ProcessWatch(pid_t pid, QObject *parent = nullptr);
    ~ProcessWatch() override;

    pid_t pid() const { return m_pid; }
    bool hasEnded() const { return m_ended; }

Q_SIGNALS:
    // Delivered from the event loop of the thread that created the watch.
    void ended(int exitCode);

private:
    pid_t m_pid;
    int m_pidfd = -1;
    bool m_ended = false;
    QSocketNotifier *m_notifier = nullptr;
};
