#include "platform/ProcessWatch.h"

#include "platform/ProcessHandles_win.h"

#include <QWinEventNotifier>

#include <memory>

class ProcessWatch::Private
{
public:
    HANDLE process = nullptr;
    std::unique_ptr<QWinEventNotifier> notifier;
};

ProcessWatch::ProcessWatch(qint64 pid, QObject *parent)
    : QObject(parent), m_pid(pid), d(std::make_unique<Private>())
{
    d->process = takeProcessHandle(pid);
    if (!d->process) {
        // Nothing to wait for: reported from the event loop, like any end.
        QMetaObject::invokeMethod(this, &ProcessWatch::reap, Qt::QueuedConnection);
        return;
    }
    d->notifier = std::make_unique<QWinEventNotifier>(d->process);
    connect(d->notifier.get(), &QWinEventNotifier::activated, this, &ProcessWatch::reap);
}

ProcessWatch::~ProcessWatch()
{
    // The notifier must let go of the handle before it is closed.
    d->notifier.reset();
    if (d->process)
        CloseHandle(d->process);
}

void ProcessWatch::reap()
{
    if (m_exit)
        return;
    // The handle is signalled: the process has ended, so even an exit code of
    // STILL_ACTIVE (259) is its real exit code.
    DWORD exitCode = 0;
    m_exit = d->process && GetExitCodeProcess(d->process, &exitCode)
                 ? ProcessExit{ProcessExit::Kind::Exited, int(exitCode)}
                 : ProcessExit{};
    if (d->notifier)
        d->notifier->setEnabled(false);
    Q_EMIT ended(*m_exit);
}
