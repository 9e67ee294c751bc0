#include "platform/SingleInstance.h"

#include <qt_windows.h>

#include <string>

namespace {
DWORD sessionId()
{
    DWORD id = 0;
    ProcessIdToSessionId(GetCurrentProcessId(), &id);
    return id;
}
} // namespace

SingleInstance::SingleInstance(const QString &name, const QString &, QObject *parent)
    : QObject(parent)
{
    // A name without a namespace prefix lives in the logon session's own namespace.
    m_lockPath = name;
    m_socketPath = name + QLatin1Char('-') + QString::number(sessionId());
}

SingleInstance::~SingleInstance()
{
    if (!m_mutex)
        return;
    // A new mutex is owned twice (created owned, then waited for), an existing one once.
    while (m_owned && ReleaseMutex(m_mutex)) {
    }
    CloseHandle(m_mutex);
}

bool SingleInstance::tryAcquire()
{
    const std::wstring name = m_lockPath.toStdWString();
    m_mutex = CreateMutexW(nullptr, TRUE, name.c_str());
    // Without a mutex nothing tells another instance from us: start as the first.
    if (!m_mutex)
        return true;
    // Only another instance holding the mutex makes the wait time out; a mutex
    // left by an instance that died (abandoned) is ours now.
    m_owned = WaitForSingleObject(m_mutex, 0) != WAIT_TIMEOUT;
    return m_owned;
}

bool SingleInstance::holdsLock() const
{
    return m_owned;
}
