#pragma once

#include "platform/ShowMode.h"

#include <QObject>

#include <memory>

// Gives a launched program's windows the show it was launched with, as far as
// the desktop lets us (see ShowMode): maximized, or with no mode chosen
// minimized (iconic); normal windows come as they are.
// Only X11 windows (on the session's X server or a compositor's XWayland) with
// an EWMH window manager; elsewhere it does nothing, and on
// Windows there is nothing to do: the program gets the show value at its start.
class WindowPlacer : public QObject
{
    Q_OBJECT

public:
    explicit WindowPlacer(QObject *parent = nullptr);
    ~WindowPlacer() override;

    // Watches, for at most watchMs, for top-level windows of `pid` or of its
    // descendants, and asks the window manager to show them as `mode` says.
    void place(qint64 pid, ShowMode mode, int watchMs = 5000);

    // Watches still running: each ends when its time is up or its program is gone.
    int activeWatches() const;

private:
    class Private;
    std::unique_ptr<Private> d;
};
