#include "platform/ProcessWatch.h"

#include "platform/Pidfd.h"

#include <QSocketNotifier>
#include <QTimer>

#include <sys/wait.h>
#include <unistd.h>

#include <system_error>
#include <thread>

namespace {
// Only used where the system gives no pidfd (an old kernel, a filter in a container).
constexpr int PollIntervalMs = 250;

// Reaps the child if it has ended; nothing while it still runs.
std::optional<ProcessExit> tryReap(qint64 pid, int pidfd)
{
    siginfo_t info{};
    const int rc = pidfd >= 0 ? ::waitid(P_PIDFD, id_t(pidfd), &info, WEXITED | WNOHANG)
                              : ::waitid(P_PID, id_t(pid), &info, WEXITED | WNOHANG);
    // Not (or no longer) a child of ours: it is gone for us, its status unknown.
    if (rc != 0)
        return ProcessExit{};
    if (info.si_pid == 0)
        return std::nullopt;
    if (info.si_code == CLD_EXITED)
        return ProcessExit{ProcessExit::Kind::Exited, info.si_status};
    return ProcessExit{ProcessExit::Kind::Signalled, info.si_status};
}

// Waits for the child in a thread of its own and reaps it, so that a child we no
// longer watch does not stay a zombie for the rest of our life.
void reapInBackground(qint64 pid, int pidfd)
{
    try {
        std::thread([pid, pidfd] {
            siginfo_t info{};
            if (pidfd >= 0) {
                ::waitid(P_PIDFD, id_t(pidfd), &info, WEXITED);
                ::close(pidfd);
            } else {
                ::waitid(P_PID, id_t(pid), &info, WEXITED);
            }
        }).detach();
    } catch (const std::system_error &) {
        // No thread to be had: the child is reaped by init once we exit.
        if (pidfd >= 0)
            ::close(pidfd);
    }
}
} // namespace

ProcessWatch::ProcessWatch(qint64 pid, QObject *parent) : QObject(parent), m_pid(pid)
{
    m_pidfd = openPidfd(pid);
    if (m_pidfd >= 0) {
        m_notifier = new QSocketNotifier(m_pidfd, QSocketNotifier::Read, this);
        connect(m_notifier, &QSocketNotifier::activated, this, &ProcessWatch::reap);
    } else {
        // Also the way for a process that is already gone: the first look reports it.
        m_pollTimer = new QTimer(this);
        connect(m_pollTimer, &QTimer::timeout, this, &ProcessWatch::reap);
        m_pollTimer->start(PollIntervalMs);
    }
}

ProcessWatch::~ProcessWatch()
{
    // The notifier must let go of the pidfd before the pidfd is closed or handed on.
    delete m_notifier;
    if (!m_exit)
        reapInBackground(m_pid, m_pidfd);
    else if (m_pidfd >= 0)
        ::close(m_pidfd);
}

void ProcessWatch::reap()
{
    if (m_exit)
        return;
    m_exit = tryReap(m_pid, m_pidfd);
    if (!m_exit)
        return;
    if (m_notifier)
        m_notifier->setEnabled(false);
    if (m_pollTimer)
        m_pollTimer->stop();
    Q_EMIT ended(*m_exit);
}
