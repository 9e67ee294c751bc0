#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

class QLocalServer;

// One instance per login session: a lock held for the life of the process, and
// a local socket on which the first instance hears a later start asking it to
// come forward. The system drops the lock when the process dies, so a killed
// instance never blocks the next start.
//
// Linux: a kernel file lock, the socket beside it. Windows: a named mutex in
// the logon session's namespace, and a named pipe that carries the session's
// number in its name (pipe names are shared by every session of the machine).
class SingleInstance : public QObject
{
    Q_OBJECT

public:
    // name: the lock's name; folder: where the lock and the socket live on Linux
    // (empty: $XDG_RUNTIME_DIR, else the temp folder with the user id in the
    // names). Windows keeps both in the session's namespace and ignores folder.
    explicit SingleInstance(const QString &name, const QString &folder = {},
                            QObject *parent = nullptr);
    ~SingleInstance() override;

    // True when this process is the first instance: it got the lock, or the lock
    // could not be created at all.
    bool tryAcquire();

    // First instance: starts answering later starts. Call once the window exists.
    bool listen();
    // Stops answering; call before the application object goes.
    void stopListening();

    // Later instance: asks the first one to come forward, handing over the
    // desktop's activation token. False when nothing answers (it is still starting).
    bool requestActivation(const QByteArray &activationToken, int timeoutMs = 3000) const;

    QString lockPath() const { return m_lockPath; }
    QString socketPath() const { return m_socketPath; }

Q_SIGNALS:
    void activationRequested(const QByteArray &activationToken);

private:
    void acceptConnections();
    bool holdsLock() const;

    QString m_lockPath;
    QString m_socketPath;
#ifdef Q_OS_WIN
    void *m_mutex = nullptr;
    bool m_owned = false;
#else
    int m_lockFd = -1;
#endif
    QLocalServer *m_server = nullptr;
};
