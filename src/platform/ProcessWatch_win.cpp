#include "platform/ProcessWatch.h"

#include "platform/ProcessHandles_win.h"

#include <QWinEventNotifier>

ProcessWatch::ProcessWatch(qint64 pid, QObject *parent) : QObject(parent), m_pid(pid)
{
    m_process = takeProcessHandle(pid);
    if (!m_process) {
        // Nothing to wait for: reported from the event loop, like any end.
        QMetaObject::invokeMethod(this, &ProcessWatch::reap, Qt::QueuedConnection);
        return;
    }
    m_notifier = new QWinEventNotifier(m_process, this);
    connect(m_notifier, &QWinEventNotifier::activated, this, &ProcessWatch::reap);
}

ProcessWatch::~ProcessWatch()
{
    // The notifier must let go of the handle before it is closed.
    delete m_notifier;
    if (m_process)
        CloseHandle(m_process);
}

void ProcessWatch::reap()
{
    if (m_exit)
        return;
    // The handle is signalled: the process has ended, so even an exit code of
    // STILL_ACTIVE (259) is its real exit code.
    DWORD exitCode = 0;
    m_exit = m_process && GetExitCodeProcess(m_process, &exitCode)
                 ? ProcessExit{ProcessExit::Kind::Exited, int(exitCode)}
                 : ProcessExit{};
    if (m_notifier)
        m_notifier->setEnabled(false);
    Q_EMIT ended(*m_exit);
}
