/*
 * Speaks the service manager's notify protocol directly: each notification opens a datagram
 * socket, sends one state line to the address in $NOTIFY_SOCKET, and closes it. The watchdog
 * interval is read from $WATCHDOG_USEC.
 */
#include "platform/ServiceManager.h"

#include <cstddef>

#include <cstring>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

bool notifyServiceManager(const QByteArray &state)
{
    const QByteArray socketPath = qgetenv("NOTIFY_SOCKET");
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // An abstract socket's name begins with '@', which stands for a zero byte.
    const bool abstract = socketPath.startsWith('@');
    // A name needs at least its leading '/' or '@' plus one byte and must fit in sun_path; a
    // relative path is refused.
    if (socketPath.size() < 2 || size_t(socketPath.size()) >= sizeof address.sun_path ||
        (!abstract && !socketPath.startsWith('/')))
        return false;
    std::memcpy(address.sun_path, socketPath.constData(), size_t(socketPath.size()));
    if (abstract)
        address.sun_path[0] = '\0';
    // The length counts only the name's bytes, with no terminating NUL, as an abstract name
    // requires.
    const socklen_t length = socklen_t(offsetof(sockaddr_un, sun_path) + size_t(socketPath.size()));
    const int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    const ssize_t sent = ::sendto(fd, state.constData(), size_t(state.size()), MSG_NOSIGNAL,
                                  reinterpret_cast<const sockaddr *>(&address), length);
    ::close(fd);
    // A partial send counts as failure.
    return sent == state.size();
}

std::optional<std::chrono::milliseconds> serviceWatchdogInterval()
{
    // Meant for the process the manager started, not for what it starts.
    const QByteArray watchdogPid = qgetenv("WATCHDOG_PID");
    if (!watchdogPid.isEmpty() && watchdogPid.toLongLong() != ::getpid())
        return std::nullopt;
    bool ok = false;
    const qint64 usec = qgetenv("WATCHDOG_USEC").toLongLong(&ok);
    if (!ok || usec <= 0)
        return std::nullopt;
    // Microseconds are turned into milliseconds and halved: WATCHDOG_USEC=10000000 gives 5000 ms.
    return std::chrono::milliseconds(usec / 2000);
}
