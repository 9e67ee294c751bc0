#pragma once

#include "platform/LaunchSession_linux.h"

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

class QSocketNotifier;

// Follows the processes of one launch on the event loop, holding a single
// pidfd however many processes the launch has: it watches one of them, looks
// at the launch again when that one ends, and tells once nothing of the
// launch runs any more. Where nothing can be watched (no pidfd, a launch that
// cannot be read just now) it looks again a few times a second.
class LaunchFollower : public QObject
{
    Q_OBJECT

public:
    explicit LaunchFollower(qint64 session, QObject *parent = nullptr);
    ~LaunchFollower() override;

    // Looks at the launch now: false when nothing of it runs any more. While
    // it runs, it is followed from then on.
    bool follow();
    // The processes found by the last look; nothing when they could not be read.
    const std::optional<ProcessSet> &stock() const { return m_stock; }

Q_SIGNALS:
    // A later look found the launch still running; stock() holds what it found.
    void lookedAgain();
    // Once nothing of the launch runs any more; nothing follows it.
    void ended();

private:
    void lookAgain();
    void scheduleLook();
    void watchOneProcess();
    void stopWatching();

    qint64 m_session;
    std::optional<ProcessSet> m_stock;
    bool m_following = false;
    qint64 m_watched = 0;
    int m_pidfd = -1;
    QSocketNotifier *m_notifier = nullptr;
    QTimer m_lookTimer;
    QElapsedTimer m_sinceLook;
};
