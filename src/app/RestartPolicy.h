#pragma once

#include <QList>

#include <chrono>

// When the watcher starts Lantora again after it went: a moment later, so
// that what made it go has settled. A Lantora that cannot stay up is not
// restarted in a tight loop: after MaxQuickRestarts restarts within
// CrashLoopWindow the next one waits BackOff, and the count begins anew, so
// the show is tried again after every back-off and never given up for good.
// Times are on a monotonic clock, as milliseconds since any fixed moment.
class RestartPolicy
{
public:
    static constexpr std::chrono::milliseconds RestartDelay{1000};
    static constexpr int MaxQuickRestarts = 3;
    static constexpr std::chrono::milliseconds CrashLoopWindow = std::chrono::minutes(10);
    static constexpr std::chrono::milliseconds BackOff = std::chrono::minutes(10);

    struct Decision
    {
        std::chrono::milliseconds delay;
        bool backOff = false;
    };

    // Lantora went at `now`: how long to wait before starting it again.
    Decision nextRestart(std::chrono::milliseconds now);
    // Lantora was started again at `now`.
    void restarted(std::chrono::milliseconds now);
    // Restarts since the watcher began.
    int restarts() const { return m_restarts; }

private:
    // The restarts that count towards a back-off, oldest first.
    QList<std::chrono::milliseconds> m_recent;
    int m_restarts = 0;
};
