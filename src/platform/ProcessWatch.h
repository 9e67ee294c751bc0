#pragma once

#include "platform/ProcessExit.h"

#include <QObject>

#include <memory>
#include <optional>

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
    explicit ProcessWatch(qint64 pid, QObject *parent = nullptr);
    ~ProcessWatch() override;

    qint64 pid() const { return m_pid; }
    bool hasEnded() const { return m_exit.has_value(); }
    // How it ended, once it has.
    std::optional<ProcessExit> exit() const { return m_exit; }

Q_SIGNALS:
    // Delivered once, from the event loop of the thread that created the watch.
    void ended(const ProcessExit &exit);

private:
    // What the system gives to watch the process with.
    class Private;

    // Looks whether the process has ended; tells its end once.
    void reap();

    qint64 m_pid;
    std::optional<ProcessExit> m_exit;
    std::unique_ptr<Private> d;
};
