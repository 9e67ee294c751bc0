#pragma once

#include "platform/CloseStep.h"

#include <QObject>

#include <chrono>
#include <memory>

// Ends a launched program and whatever it started, the polite way first: its
// windows are asked to close; what still runs after a grace period is told to
// end; what still runs after another grace period is killed. A launch that
// shows no window, or a desktop where windows cannot be asked, starts at the
// second step. Only what belongs to the launch is touched: a process that
// left it on purpose is left alone. On Linux the launch is the session the
// program was started in, each of its process groups told to end with SIGTERM
// and killed with SIGKILL as a whole. On Windows it is the job object the
// program was put in (else the program and the processes it started); nothing
// there tells a program to end but its windows, so the second step is the kill.
class LaunchCloser : public QObject
{
    Q_OBJECT

public:
    explicit LaunchCloser(QObject *parent = nullptr);
    ~LaunchCloser() override;

    // Starts ending the launch whose program is `pid` and returns at once;
    // finished() follows, also when nothing of it runs any more. Does nothing
    // while a close is under way. From CloseStep::Terminated on, the windows
    // are not asked (a window that no longer answers cannot close): the first
    // step tells the launch to end, on Windows kills it.
    void close(qint64 pid, std::chrono::milliseconds grace, CloseStep from = CloseStep::Closed);
    bool isClosing() const;

Q_SIGNALS:
    // Delivered from the event loop once the close is over: once nothing of
    // the launch runs (survivors 0), or once even the kill has been given its
    // grace period (survivors: how many processes of the launch still run).
    void finished(CloseStep step, int survivors);

private:
    class Private;
    std::unique_ptr<Private> d;
};
