#include "platform/SingleInstance.h"

#include "platform/LocalListener.h"
#include "platform/LocalPeer.h"

#include <QDeadlineTimer>
#include <QLocalSocket>
#include <QTimer>

#include <optional>

namespace {
constexpr qint64 MaxLineSize = 4096;
// A peer that says nothing is not kept waiting for.
constexpr int RequestTimeoutMs = 5000;
// Connections held that have not sent their request yet: a request comes with
// its connection, so only a flood of silent ones ever fills them, and a flood
// cannot use up the file descriptors.
constexpr qsizetype MaxWaitingConnections = 32;

// One line, at most MaxLineSize long; nothing when the peer goes or says too much.
std::optional<QByteArray> readLine(QLocalSocket &socket, const QDeadlineTimer &deadline)
{
    while (!socket.canReadLine()) {
        if (socket.bytesAvailable() > MaxLineSize ||
            !socket.waitForReadyRead(int(deadline.remainingTime())))
            return std::nullopt;
    }
    return socket.readLine(MaxLineSize).trimmed();
}
} // namespace

SingleInstance::Lock SingleInstance::tryAcquire()
{
    release();
    m_failures.clear();
    // Every location that can hold a lock is taken, so an instance that found
    // only a later location usable is still seen by one that finds an earlier one.
    for (qsizetype i = 0; i < m_locations.size(); ++i) {
        if (tryLock(i) == Lock::HeldElsewhere) {
            release();
            return Lock::HeldElsewhere;
        }
    }
    return holdsLock() ? Lock::Acquired : Lock::Unavailable;
}

QString SingleInstance::lockPath() const
{
    return holdsLock() ? m_locations.at(m_held.first().location).lockPath : QString();
}

QString SingleInstance::socketPath() const
{
    for (const HeldLock &held : m_held) {
        if (const QString &path = m_locations.at(held.location).socketPath; !path.isEmpty())
            return path;
    }
    return {};
}

bool SingleInstance::listen(RequestHandler handler)
{
    if (m_listener)
        return true;
    // Without the lock a socket there may be another instance's.
    const QString path = socketPath();
    if (path.isEmpty())
        return false;
    m_handler = std::move(handler);
    m_listener = new LocalListener(this);
    if (!m_listener->listen(path)) {
        stopListening();
        return false;
    }
    connect(m_listener, &LocalListener::connected, this, &SingleInstance::takeConnection);
    connect(m_listener, &LocalListener::roomNeeded, this, &SingleInstance::dropOldestWaiting);
    return true;
}

void SingleInstance::stopListening()
{
    m_waiting.clear();
    delete m_listener;
    m_listener = nullptr;
}

void SingleInstance::drop(QLocalSocket *socket)
{
    m_waiting.removeOne(socket);
    socket->abort();
    socket->deleteLater();
}

void SingleInstance::dropOldestWaiting()
{
    if (!m_waiting.isEmpty())
        drop(m_waiting.first());
}

void SingleInstance::takeConnection(QLocalSocket *socket)
{
    if (!peerIsSameUser(*socket)) {
        drop(socket);
        return;
    }
    if (m_waiting.size() >= MaxWaitingConnections)
        dropOldestWaiting();
    m_waiting.append(socket);
    connect(socket, &QLocalSocket::disconnected, this, [this, socket] {
        m_waiting.removeOne(socket);
        socket->deleteLater();
    });
    QTimer::singleShot(RequestTimeoutMs, socket, [this, socket] { drop(socket); });
    // One request per connection: what follows the first line is not read.
    const auto answer = [this, socket] {
        if (!m_waiting.contains(socket))
            return;
        if (!socket->canReadLine()) {
            if (socket->bytesAvailable() > MaxLineSize)
                drop(socket);
            return;
        }
        m_waiting.removeOne(socket);
        // Carried out even when the peer has stopped waiting for the reply: it
        // sent the request once, and is told it runs.
        const QByteArray request = socket->readLine(MaxLineSize).trimmed();
        socket->write(m_handler(request) + '\n');
        // The answer leaves at once, even if this instance closes next.
        socket->flush();
        socket->disconnectFromServer();
    };
    connect(socket, &QLocalSocket::readyRead, this, answer);
    // The request may have come with the connection.
    if (socket->bytesAvailable() > 0)
        answer();
}

SingleInstance::Exchange SingleInstance::sendRequest(const QByteArray &request, int sendTimeoutMs,
                                                     int replyTimeoutMs) const
{
    const QDeadlineTimer sendDeadline(sendTimeoutMs);
    // The first instance listens beside the first lock it holds that can have a
    // socket; an earlier location without a listener refuses the connection at once.
    for (const Location &location : m_locations) {
        if (location.socketPath.isEmpty())
            continue;
        QLocalSocket socket;
        socket.connectToServer(location.socketPath);
        if (!socket.waitForConnected(int(sendDeadline.remainingTime())) || !peerIsSameUser(socket))
            continue;
        allowPeerToComeForward(socket);
        socket.write(request + '\n');
        if (!socket.waitForBytesWritten(int(sendDeadline.remainingTime())))
            return {};
        if (const std::optional<QByteArray> reply =
                readLine(socket, QDeadlineTimer(replyTimeoutMs)))
            return {Exchange::Outcome::Answered, *reply};
        // The instance answers every request it reads, at once. A connection
        // that ended without an answer was dropped unread (a closing instance,
        // or one flooded with connections), or the instance died: nothing ran.
        // One still open is held by an instance that is busy.
        if (socket.state() == QLocalSocket::ConnectedState)
            return {Exchange::Outcome::Unanswered, {}};
        return {};
    }
    return {};
}
