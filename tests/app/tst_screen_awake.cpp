/*
 * Checks that the real program keeps the screen from blanking while a show runs, with each case on
 * an X server or session bus of its own. Before each test, init builds a fresh home and a
 * one-entry show whose program sleeps for two minutes and records its pid; after it, cleanup quits
 * the program, kills any leftover show and drops the home. startShow launches the program, waits
 * for its socket, sends --start and waits until status names a route with nothing still asking;
 * endRun then ends the run one of four ways. The X case watches the server's screensaver state
 * through xcb, the bus case reads the calls a fake screensaver service prints, and the last case
 * reads status and the run log when no route works.
 */
#include "ProgramProcess.h"
#include "TestFiles.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <xcb/screensaver.h>
#include <xcb/xcb.h>

#include <csignal>
#include <cstdlib>
#include <memory>

namespace {
// Milliseconds allowed for any one process to finish, file to appear or status to turn true.
constexpr int Timeout = 20000;
// The screensaver's timeout on the test's X server, in seconds.
constexpr int ScreenSaverSeconds = 2;

// Stop is the only end that leaves the program running, so endRun waits for an idle state there
// instead of for the process to finish.
enum class RunEnd
{
    Stop,    // Stop, and the running entry skipped
    Quit,    // lantora --quit
    Sigterm, // the end of the session
    Kill     // a crash: nothing of ours runs any more
};

// Runs a program to its end; its standard output.
QByteArray output(const QString &program, const QStringList &arguments,
                  const QProcessEnvironment &env = QProcessEnvironment::systemEnvironment())
{
    QProcess process;
    process.setProcessEnvironment(env);
    process.start(program, arguments);
    // A process still running after Timeout is killed, and whatever it printed so far is returned,
    // possibly nothing.
    if (!process.waitForFinished(Timeout))
        killProgram(process);
    return process.readAllStandardOutput();
}

// An X server with a window manager of the test's own: its screensaver
// settings are the server's, and no other test sees them change.
class PrivateXServer
{
public:
    explicit PrivateXServer(const QString &folder) : m_folder(folder)
    {
        // The script is run with "start" and the folder, and its display number is read from the
        // "display" file it leaves in that folder; the display name is ":" plus that trimmed
        // number.
        QProcess::execute(QStringLiteral(XSERVER_SCRIPT), {QStringLiteral("start"), m_folder});
        m_display =
            QStringLiteral(":") +
            QString::fromLatin1(readTestFile(m_folder + QStringLiteral("/display"))).trimmed();
    }
    ~PrivateXServer()
    {
        QProcess::execute(QStringLiteral(XSERVER_SCRIPT), {QStringLiteral("stop"), m_folder});
    }

    QString display() const { return m_display; }
    // `xset` on this display.
    QByteArray xset(const QStringList &arguments) const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), m_display);
        return output(QStringLiteral("xset"), arguments, env);
    }
    // Whether the screensaver is on now, as the server's extension tells it.
    bool screenSaverIsOn() const
    {
        int screen = 0;
        // xcb_connect hands back a connection object even when it fails, so the error is checked
        // first and xcb_disconnect runs either way.
        xcb_connection_t *connection = xcb_connect(m_display.toLatin1().constData(), &screen);
        bool on = false;
        if (!xcb_connection_has_error(connection)) {
            const xcb_window_t root =
                xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
            xcb_screensaver_query_info_reply_t *info = xcb_screensaver_query_info_reply(
                connection, xcb_screensaver_query_info(connection, root), nullptr);
            // A failed query leaves info null and counts as off; the reply is malloc'd by xcb,
            // hence free.
            on = info && info->state == XCB_SCREENSAVER_STATE_ON;
            free(info);
        }
        xcb_disconnect(connection);
        return on;
    }

private:
    QString m_folder;
    QString m_display;
};

// A session bus of the test's own.
class PrivateBus
{
public:
    PrivateBus()
    {
        m_daemon.start(QStringLiteral("dbus-daemon"),
                       {QStringLiteral("--session"), QStringLiteral("--nofork"),
                        QStringLiteral("--print-address=1")});
        // --print-address=1 makes the daemon print its address as the first line of standard
        // output; if none comes within Timeout, the address stays empty and the tests that check
        // it fail.
        if (m_daemon.waitForReadyRead(Timeout))
            m_address = QString::fromLatin1(m_daemon.readLine()).trimmed();
    }
    ~PrivateBus() { killProgram(m_daemon); }

    QString address() const { return m_address; }

private:
    QProcess m_daemon;
    QString m_address;
};
} // namespace

Q_DECLARE_METATYPE(RunEnd)

// The real program keeps the screen awake while its show runs: on an X server
// of the test's own with a short screensaver timeout, and on a session bus of
// the test's own with a screensaver service there.
class TestScreenAwake : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void screenSaverWaitsForTheRunsEnd_data();
    void screenSaverWaitsForTheRunsEnd();
    void inhibitLastsAsLongAsTheRun_data();
    void inhibitLastsAsLongAsTheRun();
    void runGoesOnWithoutAnyRoute();

private:
    // A show of one program that runs until it is ended.
    void prepareLongShow();
    void startShow(const QProcessEnvironment &env);
    QByteArray status();
    // Ends the run as `end` says, and waits until it has ended.
    void endRun(RunEnd end);
    int command(const QStringList &arguments, QByteArray *printed = nullptr);

    std::unique_ptr<QTemporaryDir> m_home;
    QProcessEnvironment m_env;
    QProcess m_lantora;
};

void TestScreenAwake::init()
{
    m_home = std::make_unique<QTemporaryDir>();
    m_env = programEnvironment(*m_home);
    // No bus but the test's own.
    m_env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
                 QStringLiteral("unix:path=") + m_home->filePath(QStringLiteral("no-bus")));
    m_env.remove(QStringLiteral("DISPLAY"));
    prepareLongShow();
}

void TestScreenAwake::cleanup()
{
    // Sent even when the program has already ended; command then returns a code that is not
    // checked.
    command({QStringLiteral("--quit")});
    if (!m_lantora.waitForFinished(Timeout))
        killProgram(m_lantora);
    // The show script replaces itself with sleep, so the recorded pid is the sleep's; a missing
    // file reads as 0 and is passed over.
    if (const pid_t pid = readTestFile(m_home->filePath(QStringLiteral("show.pid"))).toInt();
        pid > 0)
        ::kill(pid, SIGKILL);
    m_home.reset();
}

void TestScreenAwake::prepareLongShow()
{
    const QString settings = m_home->filePath(QStringLiteral("config/Pelmora/Lantora"));
    QVERIFY(QDir().mkpath(settings));
    const QString show = m_home->filePath(QStringLiteral("show.exe"));
    // exec keeps the shell's pid, which is the one written to show.pid.
    writeTestScript(show, "echo $$ > '" + m_home->filePath(QStringLiteral("show.pid")).toUtf8() +
                              "'\nexec sleep 120\n");
    // The settings file uses CRLF line ends and declares one item.
    writeTestFile(settings + QStringLiteral("/lantora.ini"),
                  "[WBCondition]\r\nItemNum=1\r\nPrgPath0=1\r\n");
    // The list starts with the UTF-8 byte-order mark, then the show's path on its one line.
    writeTestFile(settings + QStringLiteral("/$Demo_List.Txt"),
                  "\xEF\xBB\xBF" + show.toUtf8() + "\r\n");
}

int TestScreenAwake::command(const QStringList &arguments, QByteArray *printed)
{
    QProcess process;
    process.setProcessEnvironment(m_env);
    process.start(QStringLiteral(LANTORA_BINARY), arguments);
    // -1 on a timeout, so any caller comparing with 0 fails.
    if (!process.waitForFinished(Timeout)) {
        killProgram(process);
        return -1;
    }
    if (printed)
        *printed = process.readAllStandardOutput();
    return process.exitCode();
}

QByteArray TestScreenAwake::status()
{
    QByteArray printed;
    command({QStringLiteral("--status")}, &printed);
    return printed;
}

void TestScreenAwake::startShow(const QProcessEnvironment &env)
{
    m_env = env;
    QVERIFY(startProgram(m_lantora, m_env));
    // Commands sent before the socket exists would find no instance to reach.
    QVERIFY(waitForFile(m_home->filePath(QStringLiteral("Lantora_Mutex.sock"))));
    QCOMPARE(command({QStringLiteral("--start")}), 0);
    // The hold is told once every route has answered.
    QTRY_VERIFY_WITH_TIMEOUT(status().contains(" awake=") && !status().contains("asking"), Timeout);
}

void TestScreenAwake::endRun(RunEnd end)
{
    switch (end) {
    // --stop followed by --skip leaves the program running but idle, so this case returns without
    // waiting for an exit.
    case RunEnd::Stop:
        QCOMPARE(command({QStringLiteral("--stop")}), 0);
        QCOMPARE(command({QStringLiteral("--skip")}), 0);
        QTRY_VERIFY_WITH_TIMEOUT(status().startsWith("state=idle"), Timeout);
        return;
    case RunEnd::Quit:
        QCOMPARE(command({QStringLiteral("--quit")}), 0);
        break;
    case RunEnd::Sigterm:
        ::kill(pid_t(m_lantora.processId()), SIGTERM);
        break;
    case RunEnd::Kill:
        ::kill(pid_t(m_lantora.processId()), SIGKILL);
        break;
    }
    QVERIFY(m_lantora.waitForFinished(Timeout));
}

void TestScreenAwake::screenSaverWaitsForTheRunsEnd_data()
{
    QTest::addColumn<RunEnd>("end");
    QTest::newRow("stop") << RunEnd::Stop;
    QTest::newRow("end of the session") << RunEnd::Sigterm;
    QTest::newRow("crash") << RunEnd::Kill;
}

void TestScreenAwake::screenSaverWaitsForTheRunsEnd()
{
    QFETCH(RunEnd, end);
    PrivateXServer server(m_home->filePath(QStringLiteral("xserver")));
    QVERIFY(!server.display().isEmpty());
    // Two-second timeout; the settings queried right after are compared at the end to show the
    // program put them back as it found them.
    server.xset({QStringLiteral("s"), QString::number(ScreenSaverSeconds)});
    const QByteArray settings = server.xset({QStringLiteral("q")});
    // The server does blank by itself.
    QTRY_VERIFY_WITH_TIMEOUT(server.screenSaverIsOn(), Timeout);
    server.xset({QStringLiteral("s"), QStringLiteral("reset")});
    QVERIFY(!server.screenSaverIsOn());

    QProcessEnvironment env = m_env;
    env.insert(QStringLiteral("DISPLAY"), server.display());
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    startShow(env);
    const QByteArray held = status();
    QVERIFY2(held.contains(" awake=screensaver"), held.constData());

    // Three of its timeouts go by without the screensaver.
    QElapsedTimer running;
    running.start();
    // 3 × 2 × 1000 = 6000 ms, polled every 100 ms, so any blank lasting 100 ms or more is caught.
    while (!running.hasExpired(3 * ScreenSaverSeconds * 1000)) {
        QVERIFY2(!server.screenSaverIsOn(),
                 qPrintable(QStringLiteral("on after %1 ms").arg(running.elapsed())));
        QTest::qWait(100);
    }
    const qint64 heldMs = running.elapsed();

    endRun(end);
    QElapsedTimer after;
    after.start();
    // Once the run ends, blanking must return within the timeout plus two seconds, 4000 ms.
    QTRY_VERIFY_WITH_TIMEOUT(server.screenSaverIsOn(), (ScreenSaverSeconds + 2) * 1000);
    qInfo("screensaver off through %lld ms of the run (timeout %d s); on %lld ms after its end",
          heldMs, ScreenSaverSeconds, after.elapsed());
    QCOMPARE(server.xset({QStringLiteral("q")}), settings);
}

void TestScreenAwake::inhibitLastsAsLongAsTheRun_data()
{
    QTest::addColumn<RunEnd>("end");
    QTest::newRow("stop") << RunEnd::Stop;
    QTest::newRow("quit") << RunEnd::Quit;
    QTest::newRow("end of the session") << RunEnd::Sigterm;
}

void TestScreenAwake::inhibitLastsAsLongAsTheRun()
{
    QFETCH(RunEnd, end);
    PrivateBus bus;
    QVERIFY(!bus.address().isEmpty());
    QProcessEnvironment env = m_env;
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus.address());
    QProcess service;
    service.setProcessEnvironment(env);
    service.start(QStringLiteral(FAKE_SCREENSAVER_SERVICE));
    // Kills the service on every way out of the test, including a failed check that returns early.
    auto stopService = qScopeGuard([&service] { killProgram(service); });
    QByteArray calls;
    // The service prints "ready" once it is on the bus; output is accumulated because reads return
    // only what has arrived.
    QTRY_VERIFY_WITH_TIMEOUT((calls += service.readAllStandardOutput()).contains("ready\n"),
                             Timeout);

    startShow(env);
    QTRY_VERIFY_WITH_TIMEOUT(
        (calls += service.readAllStandardOutput()).contains("Inhibit Lantora 1\n"), Timeout);
    const QByteArray held = status();
    QVERIFY2(held.contains(" awake=screensaver-service"), held.constData());
    QVERIFY(!calls.contains("UnInhibit"));

    endRun(end);
    QTRY_VERIFY_WITH_TIMEOUT((calls += service.readAllStandardOutput()).contains("UnInhibit 1\n"),
                             Timeout);
    // The whole transcript: exactly one Inhibit and then one UnInhibit, with no other call.
    QCOMPARE(calls, QByteArray("ready\nInhibit Lantora 1\nUnInhibit 1\n"));
}

void TestScreenAwake::runGoesOnWithoutAnyRoute()
{
    // A bus with no screensaver service on it and, from init, no DISPLAY, so every route fails.
    PrivateBus bus;
    QProcessEnvironment env = m_env;
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus.address());
    startShow(env);

    const QByteArray held = status();
    // Entry 0 keeps running even though nothing keeps the screen awake.
    QVERIFY2(held.startsWith("state=running entry=0 "), held.constData());
    QVERIFY2(
        held.contains(
            " awake=none reason=\"x11: no X11 display; wayland: no Wayland compositor; portal: "),
        held.constData());
    QVERIFY2(held.contains("screensaver-service: org.freedesktop.DBus.Error.ServiceUnknown"),
             held.constData());
    const QByteArray log =
        readTestFile(m_home->filePath(QStringLiteral("state/Pelmora/Lantora/run.log")));
    // The run log records the same reason in its tab-separated awake line.
    QVERIFY2(log.contains("\tawake\t\t\t\t\tnone reason=x11: no X11 display; "), log.constData());
}

QTEST_GUILESS_MAIN(TestScreenAwake)
#include "tst_screen_awake.moc"
