#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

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
    enum class Lock
    {
        Acquired,      // this process is the first instance
        HeldElsewhere, // another instance runs
        Unavailable    // no location can hold the lock: nothing protects this instance
    };

    // Linux: the lock and the socket live in $XDG_RUNTIME_DIR, and in the
    // temporary folder with the user id in their names. Windows: in the
    // session's namespace.
    explicit SingleInstance(const QString &name, QObject *parent = nullptr);
    // folders: where the lock and the socket may live on Linux, tried in this
    // order. Windows ignores them.
    SingleInstance(const QString &name, const QStringList &folders, QObject *parent = nullptr);
    ~SingleInstance() override;

    // Tries every location in the same order, whatever this process finds there.
    // A lock that cannot be made is passed over, never counted as held.
    Lock tryAcquire();
    bool holdsLock() const { return !m_held.isEmpty(); }
    // Why no location could hold the lock: one line per location.
    QString unavailableReason() const { return m_failures.join(QLatin1Char('\n')); }

    // First instance: starts answering later starts. Call once the window exists.
    bool listen();
    // Stops answering; call before the application object goes.
    void stopListening();

    // Later instance: asks the first one to come forward, handing over the
    // desktop's activation token. False when nothing answers (it is still starting).
    bool requestActivation(const QByteArray &activationToken, int timeoutMs = 3000) const;

    // Where this process holds the lock and listens (tests and messages).
    QString lockPath() const;
    QString socketPath() const;

Q_SIGNALS:
    void activationRequested(const QByteArray &activationToken);

private:
    struct Location
    {
        QString lockPath;
        QString socketPath;
    };
    struct HeldLock
    {
        qsizetype location;
        qintptr handle; // a file descriptor, or a mutex's handle
    };

    // The lock at `location`; records why when it cannot be made.
    Lock tryLock(qsizetype location);
    void release();
    void acceptConnections();

    QList<Location> m_locations;
    QList<HeldLock> m_held;
    QStringList m_failures;
    QLocalServer *m_server = nullptr;
};
