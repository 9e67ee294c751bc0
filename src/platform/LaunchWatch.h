#pragma once

#include "platform/ProcessExit.h"

#include <QObject>

#include <memory>

// Waits for a launch to end: the launched program and everything it started
// that belongs to the launch. On Linux that is every process of the session
// the program leads; on Windows every process of the job object the program
// was put in. So a launcher that starts its program in the background and
// exits is waited for until that program, too, has ended. No thread and no
// polling: the program is waited for as ProcessWatch does, then one process
// of the launch at a time.
class LaunchWatch : public QObject
{
    Q_OBJECT

public:
    explicit LaunchWatch(qint64 pid, QObject *parent = nullptr);
    ~LaunchWatch() override;

    qint64 pid() const { return m_pid; }

Q_SIGNALS:
    // Delivered once, from the event loop, when nothing of the launch runs any
    // more: how the launched program itself ended.
    void ended(const ProcessExit &exit);

private:
    class Private;

    qint64 m_pid;
    std::unique_ptr<Private> d;
};
