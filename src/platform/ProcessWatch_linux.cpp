#include "platform/ProcessWatch.h"

#include "platform/LaunchSession_linux.h"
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
            forgetWaitedFor(pid);
        }).detach();
    } catch (const std::system_error &) {
        // No thread to be had: the child is reaped with the orphans.
        forgetWaitedFor(pid);
        if (pidfd >= 0)
            ::close(pidfd);
    }
}
} // namespace

class ProcessWatch::Private
{
public:
    int pidfd = -1;
    std::unique_ptr<QSocketNotifier> notifier;
    std::unique_ptr<QTimer> pollTimer;
};

ProcessWatch::ProcessWatch(qint64 pid, QObject *parent)
    : QObject(parent), m_pid(pid), d(std::make_unique<Private>())
{
    noteWaitedFor(pid);
    d->pidfd = openPidfd(pid);
    if (d->pidfd >= 0) {
        d->notifier = std::make_unique<QSocketNotifier>(d->pidfd, QSocketNotifier::Read);
        connect(d->notifier.get(), &QSocketNotifier::activated, this, &ProcessWatch::reap);
    } else {
        // Also the way for a process that is already gone: the first look reports it.
        d->pollTimer = std::make_unique<QTimer>();
        connect(d->pollTimer.get(), &QTimer::timeout, this, &ProcessWatch::reap);
        d->pollTimer->start(PollIntervalMs);
    }
}

ProcessWatch::~ProcessWatch()
{
    // The notifier must let go of the pidfd before the pidfd is closed or handed on.
    d->notifier.reset();
    if (!m_exit)
        reapInBackground(m_pid, d->pidfd);
    else if (d->pidfd >= 0)
        ::close(d->pidfd);
}

void ProcessWatch::reap()
{
    if (m_exit)
        return;
    m_exit = tryReap(m_pid, d->pidfd);
    if (!m_exit)
        return;
    forgetWaitedFor(m_pid);
    if (d->notifier)
        d->notifier->setEnabled(false);
    if (d->pollTimer)
        d->pollTimer->stop();
    Q_EMIT ended(*m_exit);
}
