#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class LocalListener;
class QLocalSocket;

// One instance per login session: a lock held for the life of the process, and
// a local socket on which the first instance answers later starts, one request
// line and one reply line each. The system drops the lock when the process
// dies, so a killed instance never blocks the next start.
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
    // Answers one request line with one reply line, at once.
    using RequestHandler = std::function<QByteArray(const QByteArray &request)>;

    // What became of one request. Only a request that no instance kept may be
    // sent again: one that an instance holds is carried out, answered or not.
    struct Exchange
    {
        enum class Outcome
        {
            NotTaken,   // none listens, or it went before it answered: nothing was done
            Unanswered, // an instance holds it but did not answer in time
            Answered    // reply holds the answer
        };
        Outcome outcome = Outcome::NotTaken;
        QByteArray reply;
    };

    // Linux: the lock and the socket live in $XDG_RUNTIME_DIR (or, without it,
    // in /run/user/<uid> when that is the user's own), in a folder of
    // the user's own state folder that only the user can write, and in the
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

    // First instance: starts answering later starts. Call once the window
    // exists. It holds a few connections that have not said anything yet, and
    // drops the oldest of them to take a new one.
    bool listen(RequestHandler handler);
    // Stops answering; call before the application object goes.
    void stopListening();

    // Later instance: sends one request line once an instance listens within
    // sendTimeoutMs (none may listen yet), then waits up to replyTimeoutMs for
    // the reply line.
    Exchange sendRequest(const QByteArray &request, int sendTimeoutMs, int replyTimeoutMs) const;

    // The same user's instance in logon session `session`, which sendRequest()
    // alone reaches: Windows keeps each session's lock in the session's own
    // namespace. Linux has one instance per user and login: a copy of this one.
    std::unique_ptr<SingleInstance> inSession(quint32 session) const;
    // Windows: the console's session, when this process runs in another one
    // (SSH, a remote shell); none on Linux.
    static std::optional<quint32> consoleSessionElsewhere();

    // Where this process holds the lock and listens (tests and messages); the
    // socket lives beside the first lock held whose folder's path leaves room
    // for it in a socket address.
    QString lockPath() const;
    QString socketPath() const;

private:
    struct Location
    {
        QString lockPath;
        QString socketPath; // empty where the path is too long for a socket address
        // A folder of the user's own, made so that only the user can write in it.
        bool privateFolder = false;
    };
    struct HeldLock
    {
        qsizetype location;
        qintptr handle; // a file descriptor, or a mutex's handle
    };

    // The lock at `location`; records why when it cannot be made.
    Lock tryLock(qsizetype location);
    void release();
    void takeConnection(QLocalSocket *socket);
    void drop(QLocalSocket *socket);
    // Drops the connection that has waited longest without a request, if any.
    void dropOldestWaiting();

    QList<Location> m_locations;
    QList<HeldLock> m_held;
    QStringList m_failures;
    RequestHandler m_handler;
    LocalListener *m_listener = nullptr;
    // Connections without a request yet, oldest first.
    QList<QLocalSocket *> m_waiting;
};
