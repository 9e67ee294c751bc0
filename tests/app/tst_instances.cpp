#include "platform/SingleInstance.h"
#include "ProgramProcess.h"
#include "TestFiles.h"

#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <sys/file.h>
#include <unistd.h>

namespace {
const QString LockName = QStringLiteral("Lantora_Mutex");
const QString Unprotected = QStringLiteral("多重起動の防止が働いていません");
} // namespace

// One instance per login session, with two real starts of the program where
// the places the lock can live matter.
class TestInstances : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void laterInstanceAsksFirstToComeForward();
    void laterStartWhileFirstIsStartingDoesNothing();
    void lockFileOfAnotherUserIsPassedOver();
    void secondProgramStartExitsAndKilledFirstDoesNotBlock();
    void lockLocation_data();
    void lockLocation();
};

void TestInstances::laterInstanceAsksFirstToComeForward()
{
    QTemporaryDir folder;
    SingleInstance first(LockName, {folder.path()});
    SingleInstance later(LockName, {folder.path()});
    QCOMPARE(first.tryAcquire(), SingleInstance::Lock::Acquired);
    QCOMPARE(later.tryAcquire(), SingleInstance::Lock::HeldElsewhere);
    QVERIFY(first.listen());

    QSignalSpy requests(&first, &SingleInstance::activationRequested);
    QVERIFY(later.requestActivation("token-42"));
    QTRY_COMPARE(requests.size(), 1);
    QCOMPARE(requests.at(0).at(0).toByteArray(), QByteArray("token-42"));
}

void TestInstances::laterStartWhileFirstIsStartingDoesNothing()
{
    QTemporaryDir folder;
    SingleInstance first(LockName, {folder.path()});
    SingleInstance later(LockName, {folder.path()});
    QCOMPARE(first.tryAcquire(), SingleInstance::Lock::Acquired);
    QCOMPARE(later.tryAcquire(), SingleInstance::Lock::HeldElsewhere);
    QVERIFY(!later.requestActivation("token", 200));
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
    QTest::addColumn<bool>("tempFolderUsable");
    // The runtime folder as the first start finds it; the second start finds it
    // there too. No file can be made in /proc, root or not.
    QTest::newRow("runtime folder created after the first start") << "missing" << true;
    QTest::newRow("runtime folder cannot be written") << "/proc" << true;
    QTest::newRow("no folder can hold the lock") << "/proc" << false;
}

void TestInstances::lockLocation()
{
    QFETCH(QString, runtimeFolder);
    QFETCH(bool, tempFolderUsable);

    QTemporaryDir home;
    QProcessEnvironment env = programEnvironment(home);
    const QString runtime = runtimeFolder == QLatin1String("missing")
                                ? home.filePath(QStringLiteral("run"))
                                : runtimeFolder;
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    const QString temp = home.filePath(QStringLiteral("tmp"));
    if (tempFolderUsable)
        QVERIFY(QDir().mkpath(temp));
    else
        writeTestFile(temp, {});
    env.insert(QStringLiteral("TMPDIR"), temp);
    const QString fallbackSocket =
        QDir(temp).filePath(QStringLiteral("Lantora_Mutex-%1.sock").arg(getuid()));

    QProcess first;
    QVERIFY(startProgram(first, env));
    if (tempFolderUsable) {
        QVERIFY(waitForFile(fallbackSocket));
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
    if (tempFolderUsable) {
        // Came forward to the first instance, and went.
        QVERIFY(second.waitForFinished(10000));
        QCOMPARE(second.exitCode(), 0);
        QCOMPARE(first.state(), QProcess::Running);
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

QTEST_GUILESS_MAIN(TestInstances)
#include "tst_instances.moc"
