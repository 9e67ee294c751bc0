#include "platform/LaunchWatch.h"

#include "platform/LaunchJob_win.h"
#include "platform/ProcessHandles_win.h"
#include "platform/ProcessWatch.h"

#include <QTimer>
#include <QWinEventNotifier>

namespace {
// Only used while no process of the job can be opened to wait for.
constexpr int PollIntervalMs = 250;
} // namespace

// The program through its watch, then the processes of its job one at a time:
// the end of the one watched brings the next look at the job.
class LaunchWatch::Private
{
public:
    explicit Private(qint64 pid) : program(pid), job(openLaunchJob(pid)) {}
    ~Private()
    {
        stopWatching();
        if (job)
            CloseHandle(job);
    }

    void stopWatching()
    {
        // The notifier must let go of the handle before it is closed.
        notifier.reset();
        if (member)
            CloseHandle(member);
        member = nullptr;
    }

    ProcessWatch program;
    HANDLE job;
    std::optional<ProcessExit> exit;
    HANDLE member = nullptr;
    std::unique_ptr<QWinEventNotifier> notifier;
    QTimer poll;
};

LaunchWatch::LaunchWatch(qint64 pid, QObject *parent)
    : QObject(parent), m_pid(pid), d(std::make_unique<Private>(pid))
{
    d->poll.setSingleShot(true);
    const auto lookAtJob = [this] {
        d->stopWatching();
        if (d->job) {
            d->member = openJobProcess(d->job);
            if (d->member) {
                d->notifier = std::make_unique<QWinEventNotifier>(d->member);
                connect(d->notifier.get(), &QWinEventNotifier::activated, this,
                        [this] { d->poll.start(0); });
                return;
            }
            // Processes that cannot be opened still count while the job has them.
            const std::optional<QList<DWORD>> running = jobProcesses(d->job);
            if (!running || !running->isEmpty()) {
                d->poll.start(PollIntervalMs);
                return;
            }
        }
        Q_EMIT ended(*d->exit);
    };
    connect(&d->poll, &QTimer::timeout, this, lookAtJob);
    connect(&d->program, &ProcessWatch::ended, this, [this, lookAtJob](const ProcessExit &exit) {
        d->exit = exit;
        lookAtJob();
    });
}

LaunchWatch::~LaunchWatch()
{
    forgetLaunchJob(m_pid);
}
