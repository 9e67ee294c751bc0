/*
 * Runs the built program as separate processes and checks its command line from outside: the text
 * of the status line, the answers and exit codes given when no instance runs, commands sent to a
 * running instance, the login entry, and a show that goes on past a missing program. init() gives
 * each test a fresh temporary home, and every process started shares its environment, so
 * instances, settings and the run log stay inside it. Show entries are shell scripts from
 * longProgram() that record their pid, and cleanup() quits any instance and kills those pids
 * before the home is removed. Exit codes seen here: 0 done, 1 refused or failed, 3 no instance, 4
 * taken but not yet answered, 5 a quit that did not happen.
 */
#include "app/ControlProtocol.h"
#include "ProgramProcess.h"
#include "TestFiles.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <gio/gdesktopappinfo.h>

#include <csignal>

// The command line against the real program: commands to a running instance,
// the answers given without one, the login entry, and a show that runs on
// past a failing entry.
class TestCommandLine : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void statusLine_data();
    void statusLine();
    void answeredWithoutInstance_data();
    void answeredWithoutInstance();
    void commandsReachRunningInstance();
    void skipTakenByBusyInstanceRunsOnce();
    void unattendedShowGoesOnPastFailure();
    void quitThatDidNotHappenIsTold();
    void autostartEntryStartsTheShow();
    void autostartFailureSaysWhy_data();
    void autostartFailureSaysWhy();
    void autostartRefusesPathsDesktopsWouldNotStart_data();
    void autostartRefusesPathsDesktopsWouldNotStart();

private:
    // A settings folder holding `entries`, all ticked, and these INI lines.
    void prepareShow(const QStringList &entries, const QByteArray &moreSettings = {});
    // Runs the program with `arguments` until it ends; its exit code, -1 if it did not end.
    int command(const QStringList &arguments, QByteArray *output = nullptr,
                const QString &program = QStringLiteral(LANTORA_BINARY));
    QString settingsFile(const QString &name) const
    {
        return m_home->filePath(QStringLiteral("config/Pelmora/Lantora/") + name);
    }
    QString runLog() const
    {
        return m_home->filePath(QStringLiteral("state/Pelmora/Lantora/run.log"));
    }
    // A program that runs until it is killed, leaving its pid in `pidFile`
    // ("show.pid": the program is "show.exe").
    QString longProgram(const QString &pidFile);

    std::unique_ptr<QTemporaryDir> m_home;
    QProcessEnvironment m_env;
    QStringList m_pidFiles;
};

// A new home for each test function, so no instance or setting carries over from the one before.
void TestCommandLine::init()
{
    m_home = std::make_unique<QTemporaryDir>();
    m_env = programEnvironment(*m_home);
    m_pidFiles.clear();
}

void TestCommandLine::cleanup()
{
    // The instance, if any, and what it launched.
    command({QStringLiteral("--quit")});
    // Waits up to 20 seconds for --status to answer 3, meaning no instance is left.
    QTRY_COMPARE_WITH_TIMEOUT(command({QStringLiteral("--status")}), 3, 20000);
    // Read before m_home is reset, because the pid files live in it.
    for (const QString &pidFile : std::as_const(m_pidFiles)) {
        // A pid file that was never written reads as a null array, whose toInt() is 0, so pid > 0
        // skips it.
        if (const pid_t pid = readTestFile(pidFile).trimmed().toInt(); pid > 0)
            ::kill(pid, SIGKILL);
    }
    m_home.reset();
}

void TestCommandLine::prepareShow(const QStringList &entries, const QByteArray &moreSettings)
{
    // An empty name gives the settings folder itself.
    QVERIFY(QDir().mkpath(settingsFile({})));
    // moreSettings goes before ItemNum; for two entries the rest reads
    // "ItemNum=2\r\nPrgPath0=1\r\nPrgPath1=1\r\n", where the 1 ticks each entry.
    QByteArray ini = "[WBCondition]\r\n" + moreSettings + QByteArray("ItemNum=") +
                     QByteArray::number(entries.size()) + "\r\n";
    for (int i = 0; i < entries.size(); ++i)
        ini += "PrgPath" + QByteArray::number(i) + "=1\r\n";
    writeTestFile(settingsFile(QStringLiteral("lantora.ini")), ini);
    // With no entries the list is only the byte order mark and one CRLF.
    writeTestFile(settingsFile(QStringLiteral("$Demo_List.Txt")),
                  "\xEF\xBB\xBF" + entries.join(QStringLiteral("\r\n")).toUtf8() + "\r\n");
}

int TestCommandLine::command(const QStringList &arguments, QByteArray *output,
                             const QString &program)
{
    QProcess process;
    process.setProcessEnvironment(m_env);
    process.start(program, arguments);
    // After 20 seconds the process is killed and -1 is returned, a value no process exit code can
    // equal.
    if (!process.waitForFinished(20000)) {
        killProgram(process);
        return -1;
    }
    // Only standard output is kept; tests that need standard error start their own QProcess.
    if (output)
        *output = process.readAllStandardOutput();
    return process.exitCode();
}

QString TestCommandLine::longProgram(const QString &pidFile)
{
    // Registered first, so cleanup() kills the program even if the test stops before it runs.
    m_pidFiles << pidFile;
    // "show.pid" gives "show.exe" in the home folder.
    const QString path = m_home->filePath(QFileInfo(pidFile).completeBaseName() + ".exe");
    // exec keeps the shell's pid, so the pid written is that of the sleep which cleanup() kills;
    // unless killed, the script runs for 60 seconds.
    writeTestScript(path, "echo $$ > '" + pidFile.toUtf8() + "'\nexec sleep 60\n");
    return path;
}

void TestCommandLine::statusLine_data()
{
    QTest::addColumn<RunStatus>("status");
    QTest::addColumn<QByteArray>("line");
    // An offset of 3600 seconds shows as +01:00 in every since= value.
    const QDateTime since(QDate(2026, 12, 17), QTime(10, 4, 5), Qt::OffsetFromUTC, 3600);
    const QString demo = QStringLiteral("/srv/demo/b.mp4");
    const auto status = [&](RunState state, int entry, const QString &path, bool loop,
                            const QString &schedule = {}) {
        RunStatus status;
        status.state = state;
        status.entry = entry;
        status.path = path;
        status.since = since;
        status.loop = loop;
        status.schedule = schedule;
        return status;
    };
    // A default status prints only its state and its loop.
    QTest::newRow("idle") << RunStatus{} << QByteArray("state=idle loop=off");
    QTest::newRow("running") << status(RunState::Running, 2, demo, true)
                             << QByteArray("state=running entry=2 path=/srv/demo/b.mp4 "
                                           "since=2026-12-17T10:04:05+01:00 loop=on");
    QTest::newRow("path with a space and quotes")
        << status(RunState::Stopping, 0, QStringLiteral(R"(/srv/my "demo"/a b.mp4)"), false)
        << QByteArray(R"(state=stopping entry=0 path="/srv/my \"demo\"/a b.mp4" )"
                      "since=2026-12-17T10:04:05+01:00 loop=off");
    // Nothing in a file name drives the terminal or breaks the line.
    QTest::newRow("path with control characters and a backslash")
        << status(RunState::Running, 1, QStringLiteral("/srv/\x1b[2J\u0085x\\y\u2028.mp4"), false)
        << QByteArray(R"(state=running entry=1 path="/srv/\u001b[2J\u0085x\\y\u2028.mp4" )"
                      "since=2026-12-17T10:04:05+01:00 loop=off");
    // An entry of -1 leaves out the entry field but keeps the path.
    QTest::newRow("its entry deleted meanwhile")
        << status(RunState::Running, -1, demo, false)
        << QByteArray("state=running path=/srv/demo/b.mp4 since=2026-12-17T10:04:05+01:00 "
                      "loop=off");
    // The schedule text is appended as given.
    QTest::newRow("opening hours")
        << status(RunState::Idle, -1, {}, true,
                  QStringLiteral("schedule=on next=2026-12-18T09:00:00+01:00 start"))
        << QByteArray("state=idle loop=on schedule=on next=2026-12-18T09:00:00+01:00 start");
    RunStatus held = status(RunState::Running, 0, demo, false);
    // The routes are joined with commas after awake=.
    held.awakeRoutes = QStringList{"screensaver", "dpms", "portal"};
    QTest::newRow("screen held")
        << held
        << QByteArray("state=running entry=0 path=/srv/demo/b.mp4 "
                      "since=2026-12-17T10:04:05+01:00 loop=off awake=screensaver,dpms,portal");
    RunStatus notHeld = status(RunState::Running, 0, demo, false);
    // With no route the line says awake=none and then the reason, quoted because it holds spaces.
    notHeld.awakeReason = QStringLiteral("x11: no X11 display; portal: \"none\"");
    QTest::newRow("screen not held, and why")
        << notHeld
        << QByteArray("state=running entry=0 path=/srv/demo/b.mp4 "
                      "since=2026-12-17T10:04:05+01:00 loop=off "
                      R"(awake=none reason="x11: no X11 display; portal: \"none\"")");
    RunStatus displayOff;
    displayOff.display = QStringLiteral("off");
    displayOff.displayRoute = QStringLiteral("dpms");
    QTest::newRow("display switched off")
        << displayOff << QByteArray("state=idle loop=off display=off display-route=dpms");
    // A display without a route prints display-route=none, then the reason.
    RunStatus noDisplayRoute;
    noDisplayRoute.display = QStringLiteral("unknown");
    noDisplayRoute.displayReason = QStringLiteral("no X11 display");
    QTest::newRow("display without a route")
        << noDisplayRoute
        << QByteArray("state=idle loop=off display=unknown display-route=none "
                      R"(display-reason="no X11 display")");
    RunStatus troubled = status(RunState::Idle, -1, {}, false, QStringLiteral("schedule=off"));
    troubled.hungCount = 2;
    // The hung count comes first, then the set-aside entries as a comma list.
    troubled.setAsideEntries = {0, 3};
    QTest::newRow("hung and set-aside entries")
        << troubled << QByteArray("state=idle loop=off schedule=off hung=2 set-aside=0,3");
    RunStatus inputHeld;
    inputHeld.held = QStringLiteral("yes");
    QTest::newRow("held by input") << inputHeld << QByteArray("state=idle loop=off held=yes");
    RunStatus cannotHold;
    cannotHold.held = QStringLiteral("none");
    cannotHold.heldReason = QStringLiteral("a Wayland session does not show its input");
    QTest::newRow("input cannot hold, and why")
        << cannotHold
        << QByteArray("state=idle loop=off held=none "
                      R"(held-reason="a Wayland session does not show its input")");
}

void TestCommandLine::statusLine()
{
    QFETCH(RunStatus, status);
    QFETCH(QByteArray, line);
    QCOMPARE(::statusLine(status), line);
}

// Exit code 3 means there is no instance to answer; 1 means the command line is refused, such as
// two commands, an unknown autostart value, a session that is not a number, or a session without a
// command.
void TestCommandLine::answeredWithoutInstance_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QByteArray>("output");
    QTest::newRow("version") << QStringList{"--version"} << 0 << QByteArray("Lantora ");
    QTest::newRow("help") << QStringList{"--help"} << 0 << QByteArray("--autostart <on|off>");
    QTest::newRow("status") << QStringList{"--status"} << 3 << QByteArray("state=not-running\n");
    QTest::newRow("stop") << QStringList{"--stop"} << 3 << QByteArray();
    QTest::newRow("skip") << QStringList{"--skip"} << 3 << QByteArray();
    QTest::newRow("quit") << QStringList{"--quit"} << 3 << QByteArray();
    QTest::newRow("two commands") << QStringList{"--stop", "--quit"} << 1 << QByteArray();
    QTest::newRow("autostart maybe") << QStringList{"--autostart", "maybe"} << 1 << QByteArray();
    // A start for another session never starts a Lantora here.
    QTest::newRow("start in a session")
        << QStringList{"--start", "--session", "7"} << 3 << QByteArray();
    QTest::newRow("session not a number")
        << QStringList{"--status", "--session", "x"} << 1 << QByteArray();
    QTest::newRow("session without a command")
        << QStringList{"--session", "1"} << 1 << QByteArray();
}

void TestCommandLine::answeredWithoutInstance()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QByteArray, output);
    QByteArray printed;
    // Ended by itself: no instance was started.
    QCOMPARE(command(arguments, &printed), exitCode);
    QVERIFY2(printed.contains(output), printed.constData());
    // No socket means the command did not start an instance of its own.
    QVERIFY(!QFile::exists(m_home->filePath(QStringLiteral("Lantora_Mutex.sock"))));
}

void TestCommandLine::commandsReachRunningInstance()
{
    const QString show = longProgram(m_home->filePath(QStringLiteral("show.pid")));
    const QString next = longProgram(m_home->filePath(QStringLiteral("next.pid")));
    prepareShow({show, next});
    QProcess instance;
    QVERIFY(startProgram(instance, m_env));
    QVERIFY(waitForFile(m_home->filePath(QStringLiteral("Lantora_Mutex.sock"))));

    QByteArray status;
    QCOMPARE(command({"--skip"}), 0); // nothing runs: nothing happens
    QCOMPARE(command({"--status"}, &status), 0);
    // An idle instance reports schedule=off and no awake field.
    QCOMPARE(status, QByteArray("state=idle loop=off schedule=off\n"));

    QCOMPARE(command({"--start"}), 0);
    // The since value must be an ISO time with an offset, and a non-empty awake field must follow.
    const QRegularExpression running(
        QStringLiteral("^state=running entry=0 path=%1 since=\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:"
                       "\\d\\d[+-]\\d\\d:\\d\\d loop=off schedule=off awake=[^\\n]+\\n$")
            .arg(QRegularExpression::escape(show)));
    // The comma operator runs --status and then tests its output; QTRY repeats both until they
    // match or 10 seconds pass.
    QTRY_VERIFY_WITH_TIMEOUT(
        (command({"--status"}, &status), running.match(QString::fromUtf8(status)).hasMatch()),
        10000);

    // Skip ends the entry the polite way, and the show goes on with the next one.
    const QByteArray showPid = readTestFile(m_pidFiles.first()).trimmed();
    // The pid was read before this skip, so the log line can be checked against the program that
    // ended.
    QCOMPARE(command({"--skip"}), 0);
    // next.pid appears once the second entry has started.
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(m_pidFiles.last()), 20000);
    QTRY_VERIFY_WITH_TIMEOUT(
        (command({"--status"}, &status), status.startsWith("state=running entry=1 path=")), 10000);
    const QByteArray log = readTestFile(runLog());
    // A tab-separated log line: the action, the entry index, its path, how it was launched, its
    // pid and how it ended.
    QVERIFY2(
        log.contains("\tskip\t0\t" + show.toUtf8() + "\tdirect\t" + showPid + "\tterminated\n"),
        log.constData());

    QCOMPARE(command({"--stop"}), 0);
    QCOMPARE(command({"--status"}, &status), 0);
    // Right after --stop the entry has not ended yet, so the status still names entry 1, as
    // stopping.
    QVERIFY2(status.startsWith("state=stopping entry=1 path="), status.constData());

    QCOMPARE(command({"--quit"}), 0);
    QVERIFY(instance.waitForFinished(20000));
    QCOMPARE(instance.exitCode(), 0);
    // Saved as on Quit.
    QVERIFY(readTestFile(settingsFile(QStringLiteral("lantora.ini"))).contains("[Window]"));
    // Once the instance is gone, the command answers 3 itself.
    QCOMPARE(command({"--status"}, &status), 3);
    QCOMPARE(status, QByteArray("state=not-running\n"));
}

void TestCommandLine::skipTakenByBusyInstanceRunsOnce()
{
    // A third entry means a skip carried out twice would show as entry 2, which the check for
    // entry 1 would catch.
    prepareShow({longProgram(m_home->filePath(QStringLiteral("show.pid"))),
                 longProgram(m_home->filePath(QStringLiteral("next.pid"))),
                 longProgram(m_home->filePath(QStringLiteral("last.pid")))});
    QProcess instance;
    QVERIFY(startProgram(instance, m_env, {"--start"}));
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(m_pidFiles.first()), 20000);

    // Busy for longer than the command waits: the request is taken, not answered.
    ::kill(pid_t(instance.processId()), SIGSTOP);
    QProcess skip;
    QVERIFY(startProgram(skip, m_env, {"--skip"}));
    // ended is kept and the instance resumed before any check, so a failing QVERIFY cannot return
    // and leave the instance stopped for cleanup().
    const bool ended = skip.waitForFinished(20000);
    ::kill(pid_t(instance.processId()), SIGCONT);
    QVERIFY(ended);
    // 4: the request was taken but not answered while the instance was stopped.
    QCOMPARE(skip.exitCode(), 4);
    QVERIFY(skip.readAllStandardError().contains("carries it out once it can"));

    // Carried out once Lantora goes on, and once only.
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(m_pidFiles.at(1)), 20000);
    QByteArray status;
    QCOMPARE(command({"--status"}, &status), 0);
    QVERIFY2(status.startsWith("state=running entry=1 "), status.constData());
    // Exactly one skip line in the run log.
    QCOMPARE(readTestFile(runLog()).count("\tskip\t"), 1);
}

void TestCommandLine::unattendedShowGoesOnPastFailure()
{
    const QString missing = m_home->filePath(QStringLiteral("missing.exe"));
    const QString show = longProgram(m_home->filePath(QStringLiteral("show.pid")));
    // The first entry does not exist, so its launch fails; Unattended=1 is placed before ItemNum.
    prepareShow({missing, show}, "Unattended=1\r\n");

    // Started with --start, the show begins once start-up is over.
    QProcess instance;
    QVERIFY(startProgram(instance, m_env, {"--start"}));

    // A box would hold the show at the missing program.
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(m_pidFiles.first()), 20000);
    QList<QByteArray> lines = readTestFile(runLog()).split('\n');
    // The screen's awake hold has a line of its own, whenever its answers come.
    lines.removeIf([](const QByteArray &line) { return line.contains("\tawake\t"); });
    // At least the failure line and the launch line, in that order.
    QVERIFY(lines.size() >= 2);
    // "direct" followed by two tabs: there is no pid for a launch that failed.
    QVERIFY2(lines[0].contains("\tfailure\t0\t" + missing.toUtf8() + "\tdirect\t\t"),
             lines[0].constData());
    QVERIFY2(lines[1].contains("\tlaunch\t1\t" + show.toUtf8()), lines[1].constData());
    // Still running: the failure neither ended the program nor held up the show.
    QCOMPARE(instance.state(), QProcess::Running);
}

// A close whose settings cannot be written asks whether to quit without
// saving; until someone answers, Lantora runs on and `--quit` says so.
void TestCommandLine::quitThatDidNotHappenIsTold()
{
    // No entries: this test is only about closing.
    prepareShow({});
    // A folder where the INI file should be: no write can replace it.
    QVERIFY(QFile::remove(settingsFile(QStringLiteral("lantora.ini"))));
    QVERIFY(QDir().mkpath(settingsFile(QStringLiteral("lantora.ini"))));
    QProcess instance;
    QVERIFY(startProgram(instance, m_env));
    QVERIFY(waitForFile(m_home->filePath(QStringLiteral("Lantora_Mutex.sock"))));

    QProcess quit;
    quit.setProcessEnvironment(m_env);
    // Started here rather than through command() so that its standard error can be read, with up
    // to 30 seconds to end.
    quit.start(QStringLiteral(LANTORA_BINARY), {QStringLiteral("--quit")});
    QVERIFY(quit.waitForFinished(30000));

    // 5: the instance was asked to quit but did not.
    QCOMPARE(quit.exitCode(), 5);
    QVERIFY2(quit.readAllStandardError().startsWith("lantora: the running Lantora did not quit"),
             "");
    QCOMPARE(instance.state(), QProcess::Running);
    // Killed here because it would refuse cleanup()'s --quit as well, while cleanup() waits for
    // --status to report that no instance runs.
    killProgram(instance);
}

// The copy of the program lies in a folder whose name holds quotes, $ and backquotes; its entry is
// written through that copy and started by GIO, so a started show proves the written Exec line
// survives parsing.
void TestCommandLine::autostartEntryStartsTheShow()
{
    // A folder name that needs quoting in an Exec line.
    const QString program = programInFolder(*m_home, R"(Demo "Show" $HOME `x`)");
    QVERIFY(!program.isEmpty());
    const QString show = longProgram(m_home->filePath(QStringLiteral("show.pid")));
    prepareShow({show});
    const QString entry = m_home->filePath(QStringLiteral("config/autostart/lantora.desktop"));

    // Run through the copy, so the entry is written for the copy's path.
    QCOMPARE(command({"--autostart", "on"}, nullptr, program), 0);
    const QByteArray written = readTestFile(entry);
    QVERIFY2(written.contains("\nType=Application\n"), written.constData());
    // The entry is not limited to certain desktops.
    QVERIFY(!written.contains("OnlyShowIn"));

    // Started as a desktop session starts login entries.
    GDesktopAppInfo *info = g_desktop_app_info_new_from_filename(QFile::encodeName(entry));
    // A null info means GIO could not read the written entry.
    QVERIFY(info);
    GAppLaunchContext *context = g_app_launch_context_new();
    // The launch context takes the test's environment, so the started program uses the temporary
    // home.
    for (const QString &name : m_env.keys())
        g_app_launch_context_setenv(context, name.toUtf8().constData(),
                                    m_env.value(name).toUtf8().constData());
    GError *error = nullptr;
    // GIO takes the Exec line apart and starts it as a desktop would.
    const bool launched = g_app_info_launch(G_APP_INFO(info), nullptr, context, &error);
    g_object_unref(context);
    g_object_unref(info);
    QVERIFY2(launched, error ? error->message : "");

    // It runs the show, as --start asks.
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(m_pidFiles.first()), 20000);
    QByteArray status;
    QCOMPARE(command({"--status"}, &status), 0);
    // The entry itself started the show; the test passed no --start.
    QVERIFY2(status.startsWith("state=running entry=0 path="), status.constData());

    QCOMPARE(command({"--autostart", "off"}, nullptr, program), 0);
    QVERIFY(!QFile::exists(entry));
    // Turning it off again, with no entry left, still succeeds.
    QCOMPARE(command({"--autostart", "off"}, nullptr, program), 0);
}

void TestCommandLine::autostartFailureSaysWhy_data()
{
    QTest::addColumn<QString>("value");
    QTest::newRow("on") << "on";
    QTest::newRow("off") << "off";
}

void TestCommandLine::autostartFailureSaysWhy()
{
    QFETCH(QString, value);
    // A folder where the entry would be: it can be neither replaced nor removed.
    const QString entry = m_home->filePath(QStringLiteral("config/autostart/lantora.desktop"));
    // mkpath makes a folder named lantora.desktop.
    QVERIFY(QDir().mkpath(entry));

    QProcess process;
    process.setProcessEnvironment(m_env);
    process.start(QStringLiteral(LANTORA_BINARY), {QStringLiteral("--autostart"), value});
    QVERIFY(process.waitForFinished(20000));

    // For both values: exit code 1, with the path and the system's reason on standard error.
    QCOMPARE(process.exitCode(), 1);
    QCOMPARE(process.readAllStandardError(),
             "lantora: " + QFile::encodeName(entry) + ": Is a directory\n");
    // The folder is left as it was.
    QVERIFY(QFileInfo(entry).isDir());
}

void TestCommandLine::autostartRefusesPathsDesktopsWouldNotStart_data()
{
    QTest::addColumn<QByteArray>("folder");
    QTest::addColumn<QByteArray>("reason");
    // In the first two rows the reason follows the path; the last row's text is the whole message.
    QTest::newRow("percent") << QByteArray("Demo 100%")
                             << QByteArray(": a login entry cannot start a path that holds "
                                           "'%' or '\\'; move Lantora to another folder");
    QTest::newRow("backslash") << QByteArray("Demo\\Show")
                               << QByteArray(": a login entry cannot start a path that "
                                             "holds '%' or '\\'; move Lantora to another folder");
    QTest::newRow("folder name not UTF-8")
        << QByteArray("Demo \xff\xfe")
        << QByteArray("lantora: Lantora's own path is not valid text in the file-name "
                      "encoding; a login entry cannot name it");
}

// Written as the format asks, desktops would still not start these: the
// command says so rather than leaving an entry that never runs.
void TestCommandLine::autostartRefusesPathsDesktopsWouldNotStart()
{
    QFETCH(QByteArray, folder);
    QFETCH(QByteArray, reason);
    // The copy's own path holds the folder name, so the refusal is about that path.
    const QString program = programInFolder(*m_home, folder);
    QVERIFY(!program.isEmpty());

    QProcess process;
    process.setProcessEnvironment(m_env);
    process.start(program, {QStringLiteral("--autostart"), QStringLiteral("on")});
    QVERIFY(process.waitForFinished(20000));

    QCOMPARE(process.exitCode(), 1);
    const QByteArray said = process.readAllStandardError();
    // Only the end is compared, which fits both shapes: a reason after the temporary path, or a
    // whole message.
    QVERIFY2(said.endsWith(reason + '\n'), said.constData());
    // No entry is left behind.
    QVERIFY(!QFile::exists(m_home->filePath(QStringLiteral("config/autostart/lantora.desktop"))));
}

QTEST_GUILESS_MAIN(TestCommandLine)
#include "tst_command_line.moc"
