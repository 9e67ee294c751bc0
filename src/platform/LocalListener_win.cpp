/*
 * Serves the single-instance listener on Windows through Qt's own server, open to the user's
 * access only; each pending connection is passed on through connected(), and this code never emits
 * roomNeeded.
 */
#include "platform/LocalListener.h"

#include <QLocalServer>
#include <QLocalSocket>

// A pipe server takes no file descriptors: Qt's server serves as it is.
struct LocalListener::Private
{
    QLocalServer *server = nullptr;
};

LocalListener::LocalListener(QObject *parent) : QObject(parent), d(std::make_unique<Private>()) {}

LocalListener::~LocalListener() = default;

bool LocalListener::listen(const QString &path)
{
    // A second listen() fails rather than opening another server.
    if (d->server)
        return false;
    d->server = new QLocalServer(this);
    d->server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!d->server->listen(path)) {
        delete d->server;
        d->server = nullptr;
        return false;
    }
    connect(d->server, &QLocalServer::newConnection, this, [this] {
        // One newConnection may stand for several connections, so all pending ones are drained.
        while (QLocalSocket *socket = d->server->nextPendingConnection())
            Q_EMIT connected(socket);
    });
    return true;
}
