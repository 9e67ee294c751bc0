#pragma once

#include <QObject>

#include <chrono>
#include <memory>

// Watches the top-level windows of a launch for a hang, the way a window
// manager tells a window that no longer answers. On X11 (with an EWMH window
// manager) every window of the launch that takes part in _NET_WM_PING is
// pinged every few seconds; on Windows the system's own judgement
// (IsHungAppWindow) is asked as often. A window that has not answered for
// `hungAfter` makes the launch hung. A window that answers is never hung,
// whether it draws or not; one that takes no part in pings is never judged,
// and where windows cannot be asked (Wayland's own windows, no window manager) nothing is.
// The launch is what LaunchCloser ends: the session (Linux) or the job
// (Windows) of the program `pid`.
class HangWatch : public QObject
{
    Q_OBJECT

public:
    // How often the windows are asked at most; a short `hungAfter` asks more often.
    static constexpr std::chrono::milliseconds LongestLookInterval{5000};

    HangWatch(qint64 pid, std::chrono::milliseconds hungAfter, QObject *parent = nullptr);
    ~HangWatch() override;

    // The time between two looks at the windows.
    static std::chrono::milliseconds lookInterval(std::chrono::milliseconds hungAfter);

Q_SIGNALS:
    // Once, from the event loop: a window of the launch has not answered for
    // `hungAfter`. The watch looks no more.
    void hung();

private:
    class Private;
    std::unique_ptr<Private> d;
};
