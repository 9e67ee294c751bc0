#include "platform/SingleInstance.h"

#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>

#include <QTimer>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
const QByteArray Request = "ACTIVATE";
constexpr qint64 MaxRequestSize = 4096;
// A peer that says nothing is not kept waiting for.
constexpr int RequestTimeoutMs = 5000;

QString defaultFolder(QString *userSuffix)
{
    QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QDir(runtime).exists())
        return runtime;
    *userSuffix = QLatin1Char('-') + QString::number(getuid());
    return QDir::tempPath();
}

// Only a process of our own user may ask us to come forward, and a later start
// only speaks to an instance of its own user.
bool peerIsSameUser(const QLocalSocket &socket)
{
    ucred credentials{};
    socklen_t length = sizeof credentials;
    return getsockopt(int(socket.socketDescriptor()), SOL_SOCKET, SO_PEERCRED, &credentials,
                      &length) == 0 &&
           credentials.uid == getuid();
}

// In a shared folder another user could have made the lock file: only a plain
// file of our own counts.
bool isOwnPlainFile(int fd)
{
    struct stat status = {};
    return fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && status.st_uid == getuid();
}
} // namespace

SingleInstance::SingleInstance(const QString &name, const QString &folder, QObject *parent)
    : QObject(parent)
{
    QString suffix;
    const QString dir = folder.isEmpty() ? defaultFolder(&suffix) : folder;
    const QString base = QDir(dir).filePath(name + suffix);
    m_lockPath = base + QStringLiteral(".lock");
    m_socketPath = base + QStringLiteral(".sock");
}

SingleInstance::~SingleInstance()
{
    if (m_lockFd >= 0)
        ::close(m_lockFd);
}

bool SingleInstance::tryAcquire()
{
    // O_CLOEXEC: launched programs must not inherit the lock and keep it alive.
    const int fd = ::open(QFile::encodeName(m_lockPath).constData(),
                          O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return true;
    if (!isOwnPlainFile(fd)) {
        ::close(fd);
        return true;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const bool heldByAnother = errno == EWOULDBLOCK;
        ::close(fd);
        return !heldByAnother;
    }
    m_lockFd = fd;
    return true;
}

bool SingleInstance::listen()
{
    if (m_server)
        return true;
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    // A socket left by a killed instance is stale: we hold the lock, nobody else listens.
    if (m_lockFd >= 0)
        QLocalServer::removeServer(m_socketPath);
    if (!m_server->listen(m_socketPath))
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
    QLocalSocket socket;
    socket.connectToServer(m_socketPath);
    if (!socket.waitForConnected(timeoutMs) || !peerIsSameUser(socket))
        return false;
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
