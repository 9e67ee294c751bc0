#include "platform/SingleInstance.h"

#include "platform/LocalPeer.h"

#include <QLocalServer>
#include <QLocalSocket>
#include <QTimer>

namespace {
const QByteArray Request = "ACTIVATE";
constexpr qint64 MaxRequestSize = 4096;
// A peer that says nothing is not kept waiting for.
constexpr int RequestTimeoutMs = 5000;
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
    return holdsLock() ? m_locations.at(m_held.first().location).socketPath : QString();
}

bool SingleInstance::listen()
{
    if (m_server)
        return true;
    // Without the lock a socket there may be another instance's.
    if (!holdsLock())
        return false;
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    // A socket left by a killed instance is stale: we hold the lock, nobody else listens.
    QLocalServer::removeServer(socketPath());
    if (!m_server->listen(socketPath()))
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
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            if (!socket->canReadLine()) {
                if (socket->bytesAvailable() > MaxRequestSize)
                    socket->abort();
                return;
            }
            const QByteArray line = socket->readLine(MaxRequestSize).trimmed();
            socket->disconnectFromServer();
            // "ACTIVATE" and the desktop's token, if any.
            const QList<QByteArray> words = line.split(' ');
            if (words.first() == Request && words.size() <= 2)
                Q_EMIT activationRequested(words.value(1));
        });
    }
}

bool SingleInstance::requestActivation(const QByteArray &activationToken, int timeoutMs) const
{
    // The first instance listens beside the first lock it holds; an earlier
    // location without a listener refuses the connection at once.
    for (const Location &location : m_locations) {
        QLocalSocket socket;
        socket.connectToServer(location.socketPath);
        if (!socket.waitForConnected(timeoutMs) || !peerIsSameUser(socket))
            continue;
        allowPeerToComeForward(socket);
        // A token is one word; anything else is not one the desktop gave.
        QByteArray request = Request;
        if (!activationToken.isEmpty() && !activationToken.contains(' ') &&
            !activationToken.contains('\n'))
            request += ' ' + activationToken;
        socket.write(request + '\n');
        if (!socket.waitForBytesWritten(timeoutMs))
            return false;
        socket.disconnectFromServer();
        if (socket.state() != QLocalSocket::UnconnectedState)
            socket.waitForDisconnected(timeoutMs);
        return true;
    }
    return false;
}
