#pragma once

#include <QObject>

#include <memory>

class QLocalSocket;

// Listens on a local socket for the single-instance protocol and hands over
// each connection. It keeps listening whatever an accept runs into: when the
// process is out of file descriptors it asks for room (roomNeeded), and the
// connection waits in the system's queue until there is some.
//
// Linux: a Unix socket at a path, only the user may connect. Windows: a named
// pipe (QLocalServer).
class LocalListener : public QObject
{
    Q_OBJECT

public:
    explicit LocalListener(QObject *parent = nullptr);
    ~LocalListener() override;

    // A socket left at `path` by an instance that was killed is removed first,
    // so call it only while holding the lock. False when it cannot listen.
    bool listen(const QString &path);

Q_SIGNALS:
    // A new connection; the listener owns it until it is deleted.
    void connected(QLocalSocket *socket);
    // No file descriptor is left for the next connection: close one if you can.
    void roomNeeded();

private:
    struct Private;
    std::unique_ptr<Private> d;
};
