#include "platform/LaunchSession_linux.h"

#include <QMutex>

#include <atomic>
#include <cerrno>
#include <csignal>

#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {
std::atomic<bool> s_adopting = false;

// What a watch of ours waits for; watches may go on other threads.
QMutex s_waitedForMutex;
QSet<qint64> s_waitedFor;

// How often the walk looks at our own children again for orphans that their
// parent left to us while it went on. What a faster chain escapes, the check
// of its group catches.
constexpr int OrphanLooks = 3;

bool isWaitedFor(qint64 pid)
{
    const QMutexLocker lock(&s_waitedForMutex);
    return s_waitedFor.contains(pid);
}

// Reaps `pid`, a child of ours, by its pid when it has ended outside our own
// session and no watch of ours waits for it: an orphan we adopted. Nothing
// else of ours is touched: what Qt or GIO start and wait for stays in our
// own session (a program that Qt starts detached is waited for within the
// call that starts it), and a launched program is its watch's.
void reapIfAdoptedOrphan(qint64 pid, const ProcessStatus &status)
{
    static const qint64 ownSession = ::getsid(0);
    if (isLive(status) || status.session == ownSession || isWaitedFor(pid))
        return;
    siginfo_t info{};
    ::waitid(P_PID, id_t(pid), &info, WEXITED | WNOHANG);
}

// Our own children, each with its status; those that are ended orphans reaped.
bool readOwnChildren(QList<std::pair<qint64, ProcessStatus>> *children)
{
    QList<qint64> pids;
    if (!readChildren(::getpid(), &pids))
        return false;
    for (qint64 pid : std::as_const(pids)) {
        if (const auto status = readProcessStatus(pid)) {
            reapIfAdoptedOrphan(pid, *status);
            children->append({pid, *status});
        }
    }
    return true;
}
} // namespace

void adoptOrphans()
{
    static const bool adopting = ::prctl(PR_SET_CHILD_SUBREAPER, 1) == 0;
    s_adopting = adopting;
    QList<std::pair<qint64, ProcessStatus>> children; // only looked at for the reaping
    readOwnChildren(&children);
}

void noteWaitedFor(qint64 pid)
{
    const QMutexLocker lock(&s_waitedForMutex);
    s_waitedFor.insert(pid);
}

void forgetWaitedFor(qint64 pid)
{
    const QMutexLocker lock(&s_waitedForMutex);
    s_waitedFor.remove(pid);
}

std::optional<ProcessSet> launchProcesses(qint64 session)
{
    if (!s_adopting)
        return scanSession(session);
    ProcessSet members;
    QSet<qint64> seen;
    QList<qint64> pending{session};
    for (int look = 0; look < OrphanLooks; ++look) {
        QList<std::pair<qint64, ProcessStatus>> ours;
        if (!readOwnChildren(&ours))
            return scanSession(session);
        for (const auto &[pid, status] : std::as_const(ours)) {
            if (status.session == session && !seen.contains(pid))
                pending.append(pid);
        }
        if (pending.isEmpty())
            break;
        while (!pending.isEmpty()) {
            const qint64 pid = pending.takeLast();
            if (seen.contains(pid))
                continue;
            seen.insert(pid);
            int error = 0;
            const auto status = readProcessStatus(pid, &error);
            if (!status && error != ENOENT && error != ESRCH)
                return scanSession(session);
            // Gone, ended, or left the launch on purpose: what it starts is no
            // longer the launch's either.
            if (!isLive(status) || status->session != session)
                continue;
            members.add(pid, *status);
            if (!readChildren(pid, &pending))
                return scanSession(session);
        }
    }
    return members;
}

bool launchHasEnded(qint64 session, const std::optional<ProcessSet> &stock)
{
    return stock && stock->isEmpty() && ::kill(-pid_t(session), 0) != 0 && errno == ESRCH;
}

void signalGroups(const QSet<qint64> &groups, int signal)
{
    for (qint64 group : groups) {
        // Never 1 or less: kill(-1) would reach every process we may signal.
        if (group > 1)
            ::kill(-pid_t(group), signal);
    }
}
