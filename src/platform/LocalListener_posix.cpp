#include "platform/LocalListener.h"

#include <QFile>
#include <QLocalSocket>
#include <QSocketNotifier>
#include <QTimer>

#include <cerrno>
#include <cstring>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {
// Connections the system queues for us while we are busy.
constexpr int Backlog = 64;
// How long accepting waits when the process has no descriptor left.
constexpr int OutOfDescriptorsPauseMs = 100;

// The process or the system has no room for one more connection right now.
bool isOutOfRoom(int error)
{
    return error == EMFILE || error == ENFILE || error == ENOBUFS || error == ENOMEM;
}
} // namespace

// Qt's own server closes its socket and removes its file after one failed
// accept; this one never closes before it goes.
struct LocalListener::Private
{
    int socket = -1;
    QByteArray path;
    QSocketNotifier *notifier = nullptr;
    QTimer resume;
};

LocalListener::LocalListener(QObject *parent) : QObject(parent), d(std::make_unique<Private>())
{
    d->resume.setSingleShot(true);
    d->resume.setInterval(OutOfDescriptorsPauseMs);
}

LocalListener::~LocalListener()
{
    if (d->socket < 0)
        return;
    delete d->notifier;
    ::close(d->socket);
    ::unlink(d->path.constData());
}

bool LocalListener::listen(const QString &path)
{
    if (d->socket >= 0)
        return false;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray name = QFile::encodeName(path);
    if (name.size() >= qsizetype(sizeof address.sun_path))
        return false;
    std::memcpy(address.sun_path, name.constData(), size_t(name.size()));

    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    ::unlink(name.constData());
    // Only the user may connect; every peer is checked all the same.
    if (::bind(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0 ||
        ::chmod(name.constData(), S_IRUSR | S_IWUSR) != 0 || ::listen(fd, Backlog) != 0) {
        ::close(fd);
        return false;
    }
    d->socket = fd;
    d->path = name;
    d->notifier = new QSocketNotifier(fd, QSocketNotifier::Read, this);
    connect(&d->resume, &QTimer::timeout, d->notifier, [this] { d->notifier->setEnabled(true); });
    // One connection at a time: the event loop reads what each one sent
    // before the next can take its place.
    connect(d->notifier, &QSocketNotifier::activated, this, [this] {
        int connection = ::accept4(d->socket, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (connection < 0 && isOutOfRoom(errno)) {
            Q_EMIT roomNeeded();
            connection = ::accept4(d->socket, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        }
        if (connection < 0) {
            // The connection stays queued; a peer that went first is simply gone.
            if (isOutOfRoom(errno)) {
                d->notifier->setEnabled(false);
                d->resume.start();
            }
            return;
        }
        auto *socket = new QLocalSocket(this);
        if (!socket->setSocketDescriptor(connection, QLocalSocket::ConnectedState,
                                         QIODevice::ReadWrite)) {
            delete socket;
            ::close(connection);
            return;
        }
        Q_EMIT connected(socket);
    });
    return true;
}
