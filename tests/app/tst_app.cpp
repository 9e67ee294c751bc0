#include "app/DefaultErrorBox.h"
#include "platform/SingleInstance.h"
#include "TestFiles.h"

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <sys/file.h>
#include <unistd.h>

class TestApp : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void errorBoxText_data();
    void errorBoxText();
    void laterInstanceAsksFirstToComeForward();
    void laterStartWhileFirstIsStartingDoesNothing();
    void lockFileOfAnotherUserIsNotTrusted();
    void secondProgramStartExitsAndKilledFirstDoesNotBlock();
    void sessionEndWritesSettings_data();
    void sessionEndWritesSettings();

private:
    // Starts the real program with its runtime and config folders in `home`.
    static void startProgram(QProcess &process, const QTemporaryDir &home);
    static bool waitForFile(const QString &path, int timeoutMs);
};

void TestApp::errorBoxText_data()
{
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("shown");
    QTest::newRow("letter") << "Access denied"
                            << "Access denied.";
    QTest::newRow("japanese") << "起動できません"
                              << "起動できません.";
    QTest::newRow("closing parenthesis") << "リストのインデックスが範囲を超えています (3)"
                                         << "リストのインデックスが範囲を超えています (3)";
    QTest::newRow("already a dot") << "Done."
                                   << "Done.";
    QTest::newRow("space") << "Trailing "
                           << "Trailing ";
    QTest::newRow("slash sorts above dot") << "/tmp/x/"
                                           << "/tmp/x/.";
    QTest::newRow("empty") << ""
                           << "";
}

void TestApp::errorBoxText()
{
    QFETCH(QString, message);
    QFETCH(QString, shown);
    QCOMPARE(defaultErrorBoxText(message), shown);
}

void TestApp::laterInstanceAsksFirstToComeForward()
{
    QTemporaryDir folder;
    SingleInstance first(QStringLiteral("Lantora_Mutex"), folder.path());
    SingleInstance later(QStringLiteral("Lantora_Mutex"), folder.path());
    QVERIFY(first.tryAcquire());
    QVERIFY(!later.tryAcquire());
    QVERIFY(first.listen());

    QSignalSpy requests(&first, &SingleInstance::activationRequested);
    QVERIFY(later.requestActivation("token-42"));
    QTRY_COMPARE(requests.size(), 1);
    QCOMPARE(requests.at(0).at(0).toByteArray(), QByteArray("token-42"));
}

void TestApp::laterStartWhileFirstIsStartingDoesNothing()
{
    QTemporaryDir folder;
    SingleInstance first(QStringLiteral("Lantora_Mutex"), folder.path());
    SingleInstance later(QStringLiteral("Lantora_Mutex"), folder.path());
    QVERIFY(first.tryAcquire());
    QVERIFY(!later.tryAcquire());
    QVERIFY(!later.requestActivation("token", 200));
}

void TestApp::lockFileOfAnotherUserIsNotTrusted()
{
    if (!runningAsRoot())
        QSKIP("making a file of another user needs root");
    QTemporaryDir folder;
    SingleInstance first(QStringLiteral("Lantora_Mutex"), folder.path());
    QFile planted(first.lockPath());
    QVERIFY(planted.open(QIODevice::WriteOnly));
    QCOMPARE(::fchown(planted.handle(), 65534, 65534), 0);
    // Whoever holds it, such a file never keeps us from starting.
    QVERIFY(::flock(planted.handle(), LOCK_EX) == 0);
    QVERIFY(first.tryAcquire());
}

void TestApp::startProgram(QProcess &process, const QTemporaryDir &home)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.path());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("TMPDIR"), home.path());
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    process.setProcessEnvironment(env);
    process.start(QStringLiteral(LANTORA_BINARY), {});
    QVERIFY(process.waitForStarted());
}

bool TestApp::waitForFile(const QString &path, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!QFile::exists(path)) {
        if (timer.hasExpired(timeoutMs))
            return false;
        QTest::qWait(20);
    }
    return true;
}

void TestApp::secondProgramStartExitsAndKilledFirstDoesNotBlock()
{
    QTemporaryDir home;
    const QString socket = home.filePath(QStringLiteral("Lantora_Mutex.sock"));

    QProcess first;
    startProgram(first, home);
    QVERIFY(waitForFile(socket, 10000));

    QProcess second;
    startProgram(second, home);
    QVERIFY(second.waitForFinished(5000));
    QCOMPARE(second.exitStatus(), QProcess::NormalExit);
    QCOMPARE(second.exitCode(), 0);
    QCOMPARE(first.state(), QProcess::Running);

    // Killed without any chance to clean up: the lock goes with it, the socket stays.
    ::kill(pid_t(first.processId()), SIGKILL);
    QVERIFY(first.waitForFinished(5000));
    QVERIFY(QFile::exists(socket));

    QProcess next;
    startProgram(next, home);
    QVERIFY(!next.waitForFinished(1500));
    QCOMPARE(next.state(), QProcess::Running);
    next.kill();
    next.waitForFinished();
}

void TestApp::sessionEndWritesSettings_data()
{
    QTest::addColumn<int>("signal");
    QTest::addColumn<QByteArray>("list");
    QTest::addColumn<QByteArray>("listAfter");
    const QByteArray list = "/show/a.exe\n/show/b.mp4\n";
    const QByteArray written = "\xEF\xBB\xBF/show/a.exe\r\n/show/b.mp4\r\n";
    // Not UTF-8: the start-up stops at its error box, which the signal finds open.
    const QByteArray unreadable = "/show/\xff\xfe broken.exe\r\n";
    QTest::newRow("SIGTERM") << int(SIGTERM) << list << written;
    QTest::newRow("SIGHUP") << int(SIGHUP) << list << written;
    QTest::newRow("SIGTERM after a failed start-up") << int(SIGTERM) << unreadable << unreadable;
}

void TestApp::sessionEndWritesSettings()
{
    QFETCH(int, signal);
    QFETCH(QByteArray, list);
    QFETCH(QByteArray, listAfter);
    QTemporaryDir home;
    const QString settings = home.filePath(QStringLiteral("config/Pelmora/Lantora"));
    QVERIFY(QDir().mkpath(settings));
    writeTestFile(settings + QStringLiteral("/lantora.ini"),
                  "[WBCondition]\r\nLoop=1\r\nItemNum=2\r\nPrgPath0=0\r\nPrgPath1=1\r\n");
    writeTestFile(settings + QStringLiteral("/$Demo_List.Txt"), list);
    QProcess program;
    startProgram(program, home);
    QVERIFY(waitForFile(home.filePath(QStringLiteral("Lantora_Mutex.sock")), 10000));
    writeTestFile(home.filePath(QStringLiteral("movie.swf")), "flash");

    ::kill(pid_t(program.processId()), signal);

    QVERIFY(program.waitForFinished(10000));
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 0);
    QVERIFY(!QFile::exists(home.filePath(QStringLiteral("movie.swf"))));
    const QByteArray ini = readTestFile(settings + QStringLiteral("/lantora.ini"));
    QVERIFY2(ini.contains("Loop=1\r\nItemNum=2\r\nPrgPath0=0\r\nPrgPath1=1\r\n"), ini.constData());
    QVERIFY2(ini.contains("[Window]\r\nLeft=100\r\nTop=100\r\n"), ini.constData());
    QCOMPARE(readTestFile(settings + QStringLiteral("/$Demo_List.Txt")), listAfter);
    QCOMPARE(QDir(settings).entryList(QDir::Files | QDir::Hidden).size(), 2);
}

QTEST_GUILESS_MAIN(TestApp)
#include "tst_app.moc"
