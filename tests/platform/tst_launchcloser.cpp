#include "platform/LaunchCloser.h"
#include "SessionProcesses.h"
#include "TestFiles.h"
#include "X11Desktop.h"

#include <QProcess>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cerrno>
#include <csignal>

#include <sys/resource.h>

using namespace std::chrono_literals;

namespace {
constexpr int Timeout = 30000;
// Longer than any test waits: a close that ends under it never sat out a grace period.
constexpr std::chrono::milliseconds NoWaiting = 10min;
constexpr std::chrono::milliseconds Short = 500ms;

// The number of windows the window manager manages; -1 without a display.
qsizetype clientCount()
{
    X11Desktop desktop;
    return desktop.isOpen() ? desktop.clients().size() : -1;
}

QByteArray windowCommand(const QByteArray &onClose)
{
    return QByteArray(TEST_WINDOW_PROGRAM) + " --net-wm-pid --on-close=" + onClose;
}
} // namespace

Q_DECLARE_METATYPE(CloseStep)
Q_DECLARE_METATYPE(std::chrono::milliseconds)

class TestLaunchCloser : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void endsTheLaunch_data();
    void endsTheLaunch();
    void everyCloseRequestArrives();
    void endsMoreProcessesThanDescriptors();
    void leavesAProcessInASessionOfItsOwn();
    void startsAtTerminateWithoutWindowManager();
    void finishesAtOnceWhenNothingRuns();

private:
    QString script(const QByteArray &body)
    {
        const QString path = m_dir.filePath(QStringLiteral("entry%1").arg(++m_scripts));
        writeTestScript(path, body);
        return path;
    }

    QTemporaryDir m_dir;
    int m_scripts = 0;
};

void TestLaunchCloser::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QVERIFY2(clientCount() >= 0, "needs the test display with its window manager");
}

// Each test starts once the window manager has let go of the windows of the one before.
void TestLaunchCloser::init()
{
    QTRY_COMPARE_WITH_TIMEOUT(clientCount(), 0, Timeout);
}

void TestLaunchCloser::endsTheLaunch_data()
{
    // Without a window, the body touches the file %1 once it runs as it will.
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("showsWindow");
    QTest::addColumn<std::chrono::milliseconds>("grace");
    QTest::addColumn<CloseStep>("step");

    QTest::newRow("window that closes when asked")
        << "exec " + windowCommand("exit") << true << NoWaiting << CloseStep::Closed;
    QTest::newRow("window that ignores the close request")
        << "exec " + windowCommand("ignore") << true << Short << CloseStep::Terminated;
    QTest::newRow("no window") << QByteArray("touch '%1'\nexec sleep 600\n") << false << NoWaiting
                               << CloseStep::Terminated;
    // Ignored signals stay ignored in the children, the window included.
    QTest::newRow("script that ignores TERM, with children")
        << "trap '' TERM\n" + windowCommand("ignore") + " &\nsleep 600 &\nwait\n"
        << true << Short << CloseStep::Killed;
    // Each process starts the next (the script again) and exits, every few
    // milliseconds: no pid lives long enough to be signalled by itself.
    QTest::newRow("chain that starts itself anew and exits, ignoring TERM")
        << QByteArray("trap '' TERM\n[ -z \"$HOPPED\" ] || touch '%1'\nexport HOPPED=1\n"
                      "sleep 0.001\n\"$0\" &\n")
        << false << Short << CloseStep::Killed;
}

void TestLaunchCloser::endsTheLaunch()
{
    QFETCH(QByteArray, body);
    QFETCH(bool, showsWindow);
    QFETCH(std::chrono::milliseconds, grace);
    QFETCH(CloseStep, step);

    const QString ready = m_dir.filePath(QStringLiteral("ready"));
    QFile::remove(ready);
    SessionLaunch launch(script(body.replace("%1", QFile::encodeName(ready))));
    if (showsWindow)
        QTRY_COMPARE_WITH_TIMEOUT(clientCount(), 1, Timeout);
    else
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(ready), Timeout);

    LaunchCloser closer;
    QSignalSpy finished(&closer, &LaunchCloser::finished);
    closer.close(launch.pid(), grace);
    QVERIFY(closer.isClosing());
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, Timeout);
    QCOMPARE(finished.at(0).at(0).value<CloseStep>(), step);
    QCOMPARE(finished.at(0).at(1).toInt(), 0); // nothing survived
    QVERIFY(!closer.isClosing());
    QCOMPARE(sessionProcesses(launch.pid()), QList<qint64>());
    // Nothing comes back either, not even in the launch's process group.
    QTest::qWait(100);
    QCOMPARE(sessionProcesses(launch.pid()), QList<qint64>());
    QVERIFY(::kill(-launch.pid(), 0) != 0 && errno == ESRCH);
}

// One launch after another, as a show runs them: each window takes the place
// (and often the id) of the one before, and each is asked once, with no later
// step to fall back on.
void TestLaunchCloser::everyCloseRequestArrives()
{
    // A busy server, as with a desktop's other programs beside the show.
    QProcess busy;
    busy.start(QStringLiteral("sh"),
               {QStringLiteral("-c"), QStringLiteral("while :; do xprop -root >/dev/null; done")});
    QVERIFY(busy.waitForStarted());
    const auto stopBusy = qScopeGuard([&busy] {
        busy.kill();
        busy.waitForFinished();
    });
    for (int launch = 0; launch < 20; ++launch) {
        SessionLaunch window(script("exec " + windowCommand("exit")));
        QTRY_COMPARE_WITH_TIMEOUT(clientCount(), 1, Timeout);
        LaunchCloser closer;
        QSignalSpy finished(&closer, &LaunchCloser::finished);
        closer.close(window.pid(), NoWaiting);
        QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, Timeout);
        QCOMPARE(finished.at(0).at(0).value<CloseStep>(), CloseStep::Closed);
        QTRY_COMPARE_WITH_TIMEOUT(clientCount(), 0, Timeout);
    }
}

// A launch of more processes than a process may usually hold descriptors
// (1,024): none is held per process, so /proc stays readable and the launch
// never looks ended too early.
void TestLaunchCloser::endsMoreProcessesThanDescriptors()
{
    constexpr rlim_t UsualLimit = 1024;
    constexpr int Processes = 1500;
    rlimit limit{};
    QCOMPARE(getrlimit(RLIMIT_NOFILE, &limit), 0);
    const rlimit before = limit;
    const auto restore = qScopeGuard([&before] { setrlimit(RLIMIT_NOFILE, &before); });
    limit.rlim_cur = std::min(limit.rlim_cur, UsualLimit);
    QCOMPARE(setrlimit(RLIMIT_NOFILE, &limit), 0);

    SessionLaunch launch(script("trap '' TERM\nfor i in $(seq " + QByteArray::number(Processes) +
                                "); do sleep 600 & done\nwait\n"));
    QTRY_VERIFY_WITH_TIMEOUT(sessionProcesses(launch.pid()).size() > Processes, Timeout);
    LaunchCloser closer;
    QSignalSpy finished(&closer, &LaunchCloser::finished);
    // Time enough for 1,500 killed processes to end and be reaped on a busy
    // machine; the close ends as soon as they have.
    closer.close(launch.pid(), 5s);
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, Timeout);
    QCOMPARE(finished.at(0).at(0).value<CloseStep>(), CloseStep::Killed);
    QCOMPARE(finished.at(0).at(1).toInt(), 0);
    QCOMPARE(sessionProcesses(launch.pid()), QList<qint64>());
}

void TestLaunchCloser::leavesAProcessInASessionOfItsOwn()
{
    const QString pidFile = m_dir.filePath(QStringLiteral("away.pid"));
    SessionLaunch launch(
        script("setsid sleep 600 &\necho $! > '" + pidFile.toUtf8() + "'\nexec sleep 600\n"));
    QTRY_VERIFY_WITH_TIMEOUT(!readTestFile(pidFile).trimmed().isEmpty(), Timeout);
    const pid_t away = readTestFile(pidFile).trimmed().toInt();
    QTRY_VERIFY_WITH_TIMEOUT(readProcessStatus(away)->session == away, Timeout);

    LaunchCloser closer;
    QSignalSpy finished(&closer, &LaunchCloser::finished);
    closer.close(launch.pid(), Short);
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, Timeout);
    QVERIFY(isRunning(away));
    ::kill(away, SIGKILL);
}

void TestLaunchCloser::startsAtTerminateWithoutWindowManager()
{
    // A display of our own on which no window manager runs.
    QProcess server;
    server.start(QStringLiteral("Xvfb"), {QStringLiteral("-displayfd"), QStringLiteral("1"),
                                          QStringLiteral("-nolisten"), QStringLiteral("tcp")});
    QVERIFY(server.waitForReadyRead(Timeout));
    const QByteArray display = qgetenv("DISPLAY");
    qputenv("DISPLAY", ':' + server.readAllStandardOutput().trimmed());
    {
        // It would close when asked, but nobody is there to ask it.
        SessionLaunch launch(script("exec " + windowCommand("exit")));
        QTRY_VERIFY_WITH_TIMEOUT(!sessionProcesses(launch.pid()).isEmpty(), Timeout);
        LaunchCloser closer;
        QSignalSpy finished(&closer, &LaunchCloser::finished);
        closer.close(launch.pid(), NoWaiting);
        QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, Timeout);
        QCOMPARE(finished.at(0).at(0).value<CloseStep>(), CloseStep::Terminated);
    }
    qputenv("DISPLAY", display);
    server.kill();
    server.waitForFinished();
}

void TestLaunchCloser::finishesAtOnceWhenNothingRuns()
{
    SessionLaunch launch(script("exit 0\n"));
    QTRY_VERIFY_WITH_TIMEOUT(sessionProcesses(launch.pid()).isEmpty(), Timeout);
    LaunchCloser closer;
    QSignalSpy finished(&closer, &LaunchCloser::finished);
    closer.close(launch.pid(), NoWaiting);
    // Told from the event loop, not from inside the call.
    QCOMPARE(finished.count(), 0);
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, Timeout);
    QCOMPARE(finished.at(0).at(0).value<CloseStep>(), CloseStep::Closed);
}

QTEST_GUILESS_MAIN(TestLaunchCloser)
#include "tst_launchcloser.moc"
