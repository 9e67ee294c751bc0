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

SingleInstance::SingleInstance(const QString &name, QObject *parent) : QObject(parent)
{
    // A name without a namespace prefix lives in the logon session's own namespace.
    m_locations.append({name, name + QLatin1Char('-') + QString::number(sessionId())});
}

SingleInstance::SingleInstance(const QString &name, const QStringList &, QObject *parent)
    : SingleInstance(name, parent)
{}

std::unique_ptr<SingleInstance> SingleInstance::inSession(quint32 session) const
{
    const QString name = m_locations.first().lockPath;
    auto other = std::make_unique<SingleInstance>(name);
    other->m_locations = {{name, name + QLatin1Char('-') + QString::number(session)}};
    return other;
}

std::optional<quint32> SingleInstance::consoleSessionElsewhere()
{
    const DWORD console = WTSGetActiveConsoleSessionId();
    if (console == 0xFFFFFFFF || console == sessionId())
        return std::nullopt;
    return console;
}

SingleInstance::~SingleInstance()
{
    stopListening();
    release();
}

void SingleInstance::release()
{
    for (const HeldLock &held : std::as_const(m_held)) {
        const HANDLE mutex = HANDLE(held.handle);
        // A new mutex is owned twice (created owned, then waited for), an existing one once.
        while (ReleaseMutex(mutex)) {
        }
        CloseHandle(mutex);
    }
    m_held.clear();
}

SingleInstance::Lock SingleInstance::tryLock(qsizetype location)
{
    const std::wstring name = m_locations.at(location).lockPath.toStdWString();
    const HANDLE mutex = CreateMutexW(nullptr, TRUE, name.c_str());
    // Without a mutex nothing tells another instance from us.
    if (!mutex) {
        m_failures << m_locations.at(location).lockPath + QStringLiteral(": ") +
                          qt_error_string(int(GetLastError()));
        return Lock::Unavailable;
    }
    // Only another instance holding the mutex makes the wait time out; a mutex
    // left by an instance that died (abandoned) is ours now.
    if (WaitForSingleObject(mutex, 0) == WAIT_TIMEOUT) {
        CloseHandle(mutex);
        return Lock::HeldElsewhere;
    }
    m_held.append({location, qintptr(mutex)});
    return Lock::Acquired;
}
