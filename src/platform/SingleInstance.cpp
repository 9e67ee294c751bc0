#include "platform/SingleInstance.h"

#include "platform/LocalPeer.h"

#include <QDeadlineTimer>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTimer>

namespace {
constexpr qint64 MaxLineSize = 4096;
// A peer that says nothing is not kept waiting for.
constexpr int RequestTimeoutMs = 5000;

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
    if (m_server)
        return true;
    // Without the lock a socket there may be another instance's.
    const QString path = socketPath();
    if (path.isEmpty())
        return false;
    m_handler = std::move(handler);
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    // A socket left by a killed instance is stale: we hold the lock, nobody else listens.
    QLocalServer::removeServer(path);
    if (!m_server->listen(path))
        return false;
    connect(m_server, &QLocalServer::newConnection, this, &SingleInstance::acceptConnections);
    return true;
}

void SingleInstance::stopListening()
{
    delete m_server;
    m_server = nullptr;
}

void SingleInstance::acceptConnections()
{
    while (QLocalSocket *socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        if (!peerIsSameUser(*socket)) {
            socket->abort();
            continue;
        }
        QTimer::singleShot(RequestTimeoutMs, socket, &QLocalSocket::abort);
        // One request per connection: what follows the first line is not read.
        const auto answer = [this, socket] {
            if (socket->state() != QLocalSocket::ConnectedState)
                return;
            if (!socket->canReadLine()) {
                if (socket->bytesAvailable() > MaxLineSize)
                    socket->abort();
                return;
            }
            const QByteArray request = socket->readLine(MaxLineSize).trimmed();
            socket->write(m_handler(request) + '\n');
            socket->disconnectFromServer();
        };
        connect(socket, &QLocalSocket::readyRead, this, answer);
        // The request may have come with the connection.
        if (socket->bytesAvailable() > 0)
            answer();
    }
}

std::optional<QByteArray> SingleInstance::sendRequest(const QByteArray &request,
                                                      int timeoutMs) const
{
    const QDeadlineTimer deadline(timeoutMs);
    // The first instance listens beside the first lock it holds that can have a
    // socket; an earlier location without a listener refuses the connection at once.
    for (const Location &location : m_locations) {
        if (location.socketPath.isEmpty())
            continue;
        QLocalSocket socket;
        socket.connectToServer(location.socketPath);
        if (!socket.waitForConnected(int(deadline.remainingTime())) || !peerIsSameUser(socket))
            continue;
        allowPeerToComeForward(socket);
        socket.write(request + '\n');
        if (!socket.waitForBytesWritten(int(deadline.remainingTime())))
            return std::nullopt;
        return readLine(socket, deadline);
    }
    return std::nullopt;
}
