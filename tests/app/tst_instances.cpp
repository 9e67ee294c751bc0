#include "app/ControlClient.h"
#include "platform/OpenFileLimit.h"
#include "platform/SingleInstance.h"
#include "ProgramProcess.h"
#include "TestFiles.h"

#include <QDir>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {
const QString LockName = QStringLiteral("Lantora_Mutex");
const QByteArray Activate = "ACTIVATE";
const QString Unprotected = QStringLiteral("多重起動の防止が働いていません");

// Whether the process holds a connected local socket: a later start that has
// sent its request and waits for the answer.
bool holdsConnectedLocalSocket(qint64 pid)
{
    QSet<QByteArray> inodes;
    const QDir fds(QStringLiteral("/proc/%1/fd").arg(pid));
    for (const QFileInfo &fd : fds.entryInfoList(QDir::Files | QDir::System)) {
        const QString name = QFileInfo(fd.symLinkTarget()).fileName();
        if (name.startsWith(QLatin1String("socket:[")))
            inodes << name.mid(8, name.size() - 9).toLatin1();
    }
    // Num RefCount Protocol Flags Type St Inode Path; St 03: connected.
    const QList<QByteArray> lines = readTestFile(QStringLiteral("/proc/net/unix")).split('\n');
    return std::any_of(lines.cbegin(), lines.cend(), [&inodes](const QByteArray &line) {
        const QList<QByteArray> columns = line.simplified().split(' ');
        return columns.size() >= 7 && columns.at(5) == "03" && inodes.contains(columns.at(6));
    });
}

// Connections to a local socket that never say anything, held until this goes.
// Each waits while the listener's queue is full; one that cannot be made is left out.
class SilentConnections
{
public:
    SilentConnections(const QString &path, int count)
    {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const QByteArray name = QFile::encodeName(path);
        std::memcpy(address.sun_path, name.constData(), size_t(name.size()));
        const timeval patience{5, 0};
        for (int i = 0; i < count; ++i) {
            const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
            ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &patience, sizeof patience);
            if (::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0)
                m_fds.append(fd);
            else
                ::close(fd);
        }
    }
    ~SilentConnections()
    {
        for (const int fd : std::as_const(m_fds))
            ::close(fd);
    }
    SilentConnections(const SilentConnections &) = delete;
    SilentConnections &operator=(const SilentConnections &) = delete;

private:
    QList<int> m_fds;
};

// Runs the program with `arguments` until it ends; its exit code, -1 if it did not end.
int runProgram(const QProcessEnvironment &env, const QStringList &arguments,
               QByteArray *output = nullptr)
{
    QProcess process;
    if (!startProgram(process, env, arguments) || !process.waitForFinished(20000)) {
        killProgram(process);
        return -1;
    }
    if (output)
        *output = process.readAllStandardOutput();
    return process.exitCode();
}
} // namespace

// One instance per login session, with two real starts of the program where
// the order of events between them matters.
class TestInstances : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void laterInstanceRequestReachesFirst();
    void requestIsNotSentBeforeFirstListens();
    void requestRunsOnceWhileFirstIsBusy_data();
    void requestRunsOnceWhileFirstIsBusy();
    void lockFileOfAnotherUserIsPassedOver();
    void silentConnectionFlood_data();
    void silentConnectionFlood();
    void secondProgramStartExitsAndKilledFirstDoesNotBlock();
    void lockLocation_data();
    void lockLocation();
    void startDuringClose_data();
    void startDuringClose();
};

void TestInstances::laterInstanceRequestReachesFirst()
{
    QTemporaryDir folder;
    SingleInstance first(LockName, {folder.path()});
    SingleInstance later(LockName, {folder.path()});
    QCOMPARE(first.tryAcquire(), SingleInstance::Lock::Acquired);
    QCOMPARE(later.tryAcquire(), SingleInstance::Lock::HeldElsewhere);
    QByteArrayList requests;
    QVERIFY(first.listen([&](const QByteArray &request) {
        requests << request;
        return QByteArray("OK");
    }));

    // The first instance answers from its event loop, so the later one asks from another thread.
    SingleInstance::Exchange exchange;
    QThread *asking =
        QThread::create([&] { exchange = later.sendRequest("ACTIVATE token-42", 3000, 3000); });
    asking->start();
    QTRY_VERIFY(asking->isFinished());
    delete asking;
    QCOMPARE(exchange.outcome, SingleInstance::Exchange::Outcome::Answered);
    QCOMPARE(exchange.reply, QByteArray("OK"));
    QCOMPARE(requests, QByteArrayList{"ACTIVATE token-42"});
}

void TestInstances::requestIsNotSentBeforeFirstListens()
{
    QTemporaryDir folder;
    SingleInstance first(LockName, {folder.path()});
    SingleInstance later(LockName, {folder.path()});
    QCOMPARE(first.tryAcquire(), SingleInstance::Lock::Acquired);
    QCOMPARE(later.tryAcquire(), SingleInstance::Lock::HeldElsewhere);
    // Nobody took it, so it may be sent again.
    QCOMPARE(later.sendRequest(Activate, 200, 200).outcome,
             SingleInstance::Exchange::Outcome::NotTaken);
}

void TestInstances::requestRunsOnceWhileFirstIsBusy_data()
{
    QTest::addColumn<int>("busyMs");
    QTest::addColumn<bool>("answered");
    QTest::newRow("busy for longer than a second") << 2500 << true;
    QTest::newRow("busy for longer than the later start waits") << 6500 << false;
}

void TestInstances::requestRunsOnceWhileFirstIsBusy()
{
    QFETCH(int, busyMs);
    QFETCH(bool, answered);
    QTemporaryDir folder;
    SingleInstance first(LockName, {folder.path()});
    SingleInstance later(LockName, {folder.path()});
    QCOMPARE(first.tryAcquire(), SingleInstance::Lock::Acquired);
    QByteArrayList requests;
    QVERIFY(first.listen([&](const QByteArray &request) {
        requests << request;
        return ControlReply::Ok;
    }));

    Delivery delivery;
    QThread *asking = QThread::create([&] {
        delivery = deliverRequest(later, {ControlCommand::Skip, QByteArray()});
    });
    asking->start();
    // The first instance's thread is busy elsewhere: nothing is taken from the socket.
    QThread::msleep(busyMs);
    QTRY_VERIFY_WITH_TIMEOUT(asking->isFinished(), 10000);
    delete asking;

    // The later start says what came of it, and the request runs once either way.
    QCOMPARE(delivery.outcome,
             answered ? Delivery::Outcome::Answered : Delivery::Outcome::Unanswered);
    QTRY_VERIFY(!requests.isEmpty());
    QTest::qWait(500);
    QCOMPARE(requests, QByteArrayList{"SKIP"});
}

void TestInstances::lockFileOfAnotherUserIsPassedOver()
{
    if (!runningAsRoot())
        QSKIP("making a file of another user needs root");
    QTemporaryDir shared;
    QTemporaryDir own;
    QFile planted(QDir(shared.path()).filePath(LockName + QStringLiteral(".lock")));
    QVERIFY(planted.open(QIODevice::WriteOnly));
    QCOMPARE(::fchown(planted.handle(), 65534, 65534), 0);
    QVERIFY(::flock(planted.handle(), LOCK_EX) == 0);

    // Whoever holds it, such a file neither keeps us from starting nor counts as our lock.
    SingleInstance first(LockName, {shared.path(), own.path()});
    QCOMPARE(first.tryAcquire(), SingleInstance::Lock::Acquired);
    QCOMPARE(QFileInfo(first.lockPath()).path(), own.path());
    SingleInstance later(LockName, {shared.path(), own.path()});
    QCOMPARE(later.tryAcquire(), SingleInstance::Lock::HeldElsewhere);
}

void TestInstances::silentConnectionFlood_data()
{
    QTest::addColumn<int>("softLimit");
    QTest::addColumn<int>("hardLimit");
    QTest::addColumn<int>("connections");
    // More connections than the program could hold files open: with the usual
    // soft limit, which it raises, and with a limit it cannot raise.
    QTest::newRow("usual limit of 1,024") << 1024 << 4096 << 1100;
    QTest::newRow("32 files and no more") << 32 << 32 << 100;
}

void TestInstances::silentConnectionFlood()
{
    QFETCH(int, softLimit);
    QFETCH(int, hardLimit);
    QFETCH(int, connections);
    raiseOpenFileLimit();
    rlimit own{};
    // The program's hard limit can only be what ours allows.
    if (::getrlimit(RLIMIT_NOFILE, &own) != 0 ||
        own.rlim_cur < std::max(rlim_t(connections) + 100, rlim_t(hardLimit)))
        QSKIP("this test cannot hold that many connections");
    QTemporaryDir home;
    const QProcessEnvironment env = programEnvironment(home);
    const QString socket = home.filePath(QStringLiteral("Lantora_Mutex.sock"));

    QProcess first;
    first.setChildProcessModifier([softLimit, hardLimit] {
        const rlimit limit{rlim_t(softLimit), rlim_t(hardLimit)};
        ::setrlimit(RLIMIT_NOFILE, &limit);
    });
    QVERIFY(startProgram(first, env));
    QVERIFY(waitForFile(socket));

    const SilentConnections flood(socket, connections);
    // Commands are answered, and a later start brings the first forward, while
    // the connections stay open.
    QByteArray status;
    QCOMPARE(runProgram(env, {QStringLiteral("--status")}, &status), 0);
    QVERIFY2(status.startsWith("state=idle"), status.constData());
    QCOMPARE(runProgram(env, {}), 0);
    QCOMPARE(first.state(), QProcess::Running);
    // The program took what the hard limit allows.
    const QRegularExpressionMatch limits =
        QRegularExpression(QStringLiteral("Max open files +(\\d+) "))
            .match(QString::fromLatin1(
                readTestFile(QStringLiteral("/proc/%1/limits").arg(first.processId()))));
    QVERIFY(limits.hasMatch());
    QCOMPARE(limits.captured(1).toInt(), hardLimit);
    killProgram(first);
}

void TestInstances::secondProgramStartExitsAndKilledFirstDoesNotBlock()
{
    QTemporaryDir home;
    const QProcessEnvironment env = programEnvironment(home);
    const QString socket = home.filePath(QStringLiteral("Lantora_Mutex.sock"));

    QProcess first;
    QVERIFY(startProgram(first, env));
    QVERIFY(waitForFile(socket));

    QProcess second;
    QVERIFY(startProgram(second, env));
    QVERIFY(second.waitForFinished(10000));
    QCOMPARE(second.exitStatus(), QProcess::NormalExit);
    QCOMPARE(second.exitCode(), 0);
    QCOMPARE(first.state(), QProcess::Running);

    // Killed without any chance to clean up: the lock goes with it, the socket stays.
    ::kill(pid_t(first.processId()), SIGKILL);
    QVERIFY(first.waitForFinished(5000));
    QVERIFY(QFile::exists(socket));

    QProcess next;
    QVERIFY(startProgram(next, env));
    QVERIFY(!next.waitForFinished(1500));
    QCOMPARE(next.state(), QProcess::Running);
    killProgram(next);
}

void TestInstances::lockLocation_data()
{
    QTest::addColumn<QString>("runtimeFolder");
    QTest::addColumn<QString>("inTempLockPlace");
    QTest::addColumn<QString>("stateFolder");
    QTest::addColumn<QString>("socketIn");
    // The runtime folder as the first start finds it ("missing": the second
    // start finds it there); what was put where the lock file goes in the
    // temporary folder; the state folder; where the first start listens, if
    // anywhere. No file can be made in /proc, root or not.
    QTest::newRow("runtime folder created after the first start") << "missing"
                                                                  << ""
                                                                  << "usable"
                                                                  << "state";
    QTest::newRow("runtime folder cannot be written") << "/proc"
                                                      << ""
                                                      << "usable"
                                                      << "state";
    QTest::newRow("no runtime folder, another user's lock file in the temporary folder")
        << "unset"
        << "another user's file"
        << "usable"
        << "state";
    QTest::newRow("no runtime folder, a folder in the lock file's place") << "unset"
                                                                          << "folder"
                                                                          << "usable"
                                                                          << "state";
    QTest::newRow("state folder too deep for a socket's path") << "unset"
                                                               << ""
                                                               << "too deep"
                                                               << "temp";
    QTest::newRow("only the temporary folder can hold the lock") << "/proc"
                                                                 << ""
                                                                 << "unusable"
                                                                 << "temp";
    QTest::newRow("no folder can hold the lock") << "/proc"
                                                 << "no temporary folder"
                                                 << "unusable"
                                                 << "";
}

void TestInstances::lockLocation()
{
    QFETCH(QString, runtimeFolder);
    QFETCH(QString, inTempLockPlace);
    QFETCH(QString, stateFolder);
    QFETCH(QString, socketIn);

    QTemporaryDir home;
    QProcessEnvironment env = programEnvironment(home);
    const QString runtime = home.filePath(QStringLiteral("run"));
    if (runtimeFolder == QLatin1String("unset"))
        env.remove(QStringLiteral("XDG_RUNTIME_DIR"));
    else
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"),
                   runtimeFolder == QLatin1String("missing") ? runtime : runtimeFolder);
    if (stateFolder == QLatin1String("unusable")) {
        writeTestFile(home.filePath(QStringLiteral("file")), {});
        env.insert(QStringLiteral("XDG_STATE_HOME"), home.filePath(QStringLiteral("file/state")));
    } else if (stateFolder == QLatin1String("too deep")) {
        env.insert(QStringLiteral("XDG_STATE_HOME"),
                   home.filePath(QStringLiteral("state/") + QString(80, QLatin1Char('d'))));
    }
    const QString temp = home.filePath(QStringLiteral("tmp"));
    env.insert(QStringLiteral("TMPDIR"), temp);
    const QString tempBase = QDir(temp).filePath(QStringLiteral("Lantora_Mutex-%1").arg(getuid()));
    if (inTempLockPlace == QLatin1String("no temporary folder")) {
        writeTestFile(temp, {});
    } else {
        QVERIFY(QDir().mkpath(temp));
        if (inTempLockPlace == QLatin1String("folder")) {
            QVERIFY(QDir().mkpath(tempBase + QStringLiteral(".lock")));
        } else if (inTempLockPlace == QLatin1String("another user's file")) {
            if (!runningAsRoot())
                QSKIP("making a file of another user needs root");
            writeTestFile(tempBase + QStringLiteral(".lock"), {});
            QCOMPARE(::chown(QFile::encodeName(tempBase + QStringLiteral(".lock")).constData(),
                             65534, 65534),
                     0);
        }
    }
    const QString socket =
        socketIn == QLatin1String("state")
            ? home.filePath(QStringLiteral("state/Pelmora/Lantora/instance/Lantora_Mutex.sock"))
            : tempBase + QStringLiteral(".sock");

    QProcess first;
    QVERIFY(startProgram(first, env));
    if (!socketIn.isEmpty()) {
        QVERIFY(waitForFile(socket));
        // Listening comes after the warning would have.
        QVERIFY(!first.readAllStandardError().contains(Unprotected.toUtf8()));
    } else {
        QByteArray warning;
        QTRY_VERIFY_WITH_TIMEOUT(
            (warning += first.readAllStandardError()).contains(Unprotected.toUtf8()), 10000);
    }
    // Qt creates a missing runtime folder at start-up; make sure it is there.
    if (runtimeFolder == QLatin1String("missing"))
        QVERIFY(QDir().mkpath(runtime));

    QProcess second;
    QVERIFY(startProgram(second, env));
    if (!socketIn.isEmpty()) {
        // Came forward to the first instance, and went; commands reach it too.
        QVERIFY(second.waitForFinished(10000));
        QCOMPARE(second.exitCode(), 0);
        QCOMPARE(first.state(), QProcess::Running);
        QByteArray status;
        QCOMPARE(runProgram(env, {QStringLiteral("--status")}, &status), 0);
        QVERIFY2(status.startsWith("state=idle"), status.constData());
    } else {
        // Nothing can tell the two apart: both run, and each says why.
        QByteArray warning;
        QTRY_VERIFY_WITH_TIMEOUT(
            (warning += second.readAllStandardError()).contains(Unprotected.toUtf8()), 10000);
        QCOMPARE(second.state(), QProcess::Running);
        QCOMPARE(first.state(), QProcess::Running);
    }
    killProgram(first);
    killProgram(second);
}

void TestInstances::startDuringClose_data()
{
    QTest::addColumn<bool>("answersWhileClosing");
    QTest::newRow("closing instance answers that it is closing") << true;
    QTest::newRow("closing instance does not answer") << false;
}

void TestInstances::startDuringClose()
{
    QFETCH(bool, answersWhileClosing);
    QTemporaryDir home;
    const QProcessEnvironment env = programEnvironment(home);
    const QString socket = home.filePath(QStringLiteral("Lantora_Mutex.sock"));
    SingleInstance probe(LockName, {home.path()});

    QProcess first;
    QVERIFY(startProgram(first, env));
    QVERIFY(waitForFile(socket));
    if (answersWhileClosing) {
        // A temporary folder that keeps the close busy for a while.
        for (int i = 0; i < 20000; ++i)
            writeTestFile(home.filePath(QStringLiteral("%1.swf").arg(i)), {});
        ::kill(pid_t(first.processId()), SIGTERM);
        // Started once the close is under way.
        while (probe.sendRequest(Activate, 1000, 1000).reply == "OK")
            QTest::qWait(10);
    } else {
        // Stuck in its close, then gone without a word.
        ::kill(pid_t(first.processId()), SIGSTOP);
    }

    QProcess second;
    QVERIFY(startProgram(second, env));
    if (!answersWhileClosing) {
        // Gone once the later start waits for its answer.
        QTRY_VERIFY_WITH_TIMEOUT(holdsConnectedLocalSocket(second.processId()), 10000);
        ::kill(pid_t(first.processId()), SIGKILL);
    }
    QVERIFY(first.waitForFinished(10000));

    // The later start took the place of the instance that closed.
    QTRY_COMPARE_WITH_TIMEOUT(probe.sendRequest(Activate, 1000, 1000).reply, QByteArray("OK"),
                              10000);
    QCOMPARE(second.state(), QProcess::Running);
    killProgram(second);
}

QTEST_GUILESS_MAIN(TestInstances)
#include "tst_instances.moc"
