#include "platform/LaunchFollower_linux.h"

#include "platform/Pidfd.h"

#include <QSocketNotifier>

#include <unistd.h>

namespace {
// The shortest time between two looks: a launch whose processes come and go
// every millisecond is looked at this often, not at every end.
constexpr int LookIntervalMs = 10;
} // namespace

LaunchFollower::LaunchFollower(qint64 session, QObject *parent)
    : QObject(parent), m_session(session)
{
    m_lookTimer.setSingleShot(true);
    connect(&m_lookTimer, &QTimer::timeout, this, &LaunchFollower::lookAgain);
}

LaunchFollower::~LaunchFollower()
{
    stopWatching();
}

bool LaunchFollower::follow()
{
    m_lookTimer.stop();
    m_sinceLook.start();
    m_stock = launchProcesses(m_session);
    m_following = !launchHasEnded(m_session, m_stock);
    if (m_following)
        watchOneProcess();
    else
        stopWatching();
    return m_following;
}

void LaunchFollower::lookAgain()
{
    if (!m_following)
        return;
    if (follow())
        Q_EMIT lookedAgain();
    else
        Q_EMIT ended();
}

void LaunchFollower::scheduleLook()
{
    if (!m_lookTimer.isActive())
        m_lookTimer.start(int(qMax<qint64>(0, LookIntervalMs - m_sinceLook.elapsed())));
}

// The one watched before, while it still runs; else the first that a pidfd can
// be had for. Its end brings the next look.
void LaunchFollower::watchOneProcess()
{
    const QList<qint64> running = m_stock ? m_stock->processes : QList<qint64>();
    if (m_pidfd >= 0 && running.contains(m_watched)) {
        m_notifier->setEnabled(true);
        return;
    }
    stopWatching();
    for (qint64 pid : running) {
        const int pidfd = openPidfd(pid);
        if (pidfd < 0)
            continue;
        // The pid may have passed to another process since the look; with the
        // pidfd held it can no longer change.
        const auto status = readProcessStatus(pid);
        if (!isLive(status) || status->session != m_session) {
            ::close(pidfd);
            continue;
        }
        m_watched = pid;
        m_pidfd = pidfd;
        m_notifier = new QSocketNotifier(pidfd, QSocketNotifier::Read, this);
        connect(m_notifier, &QSocketNotifier::activated, this, [this] {
            // The pidfd stays readable: one notice is all we want.
            m_notifier->setEnabled(false);
            scheduleLook();
        });
        return;
    }
    // Nothing to watch: processes of the launch that cannot be read or
    // watched, or ended ones that their parent has yet to reap.
    scheduleLook();
}

void LaunchFollower::stopWatching()
{
    // The notifier must let go of the pidfd before the pidfd is closed.
    delete m_notifier;
    m_notifier = nullptr;
    if (m_pidfd >= 0)
        ::close(m_pidfd);
    m_pidfd = -1;
    m_watched = 0;
}
