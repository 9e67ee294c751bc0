/*
 * Runs ItemLauncher against small shell scripts that each test writes into one shared temporary
 * directory, launching them directly or through the desktop's opener. In the data rows, names
 * ending in .exe go with the direct route and other names with the desktop route. makeLauncher
 * ties each launcher to the shared RunFlags, RecordedMessages and RecordingObserver, which init
 * resets before every test; cleanup deletes the launcher afterwards. Tests steer a launch by
 * changing flags, often from single-shot timers that fire while launchAndWait spins the event
 * loop. They then check the messages, the recorded events, the runner's state and wall-clock
 * bounds.
 */
#include "FakeRunParts.h"
#include "platform/ProcessRunner.h"
#include "platform/SystemError.h"
#include "run/ItemLauncher.h"
#include "run/RunFlags.h"
#include "run/RunLog.h"
#include "SessionProcesses.h"
#include "TestFiles.h"
#include "TestLinkFile.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <csignal>

using namespace std::chrono_literals;

// QFETCH can only read a data column whose type is registered as a metatype.
Q_DECLARE_METATYPE(std::chrono::seconds)
Q_DECLARE_METATYPE(std::optional<CloseStep>)
Q_DECLARE_METATYPE(LaunchOutcome)

namespace {
// The fixed first line of the box when a file opened through the desktop fails, and for every
// shortcut failure; a program started directly gets "Error" instead.
const QString ShellFailed = QStringLiteral("プログラムが起動できませんでした");
} // namespace

class TestItemLauncher : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls this once before the first test, and calls init and cleanup around each test
    // function.
    void initTestCase();
    void init();
    void cleanup();

    void directLaunchWithNoModeKeepsTheLastChosen();

    void programIsWaitedFor_data();
    void programIsWaitedFor();
    void stopTakesEffectAtCheckpointAndLeavesProgramRunning();
    void failedLaunchesShowTheirMessage_data();
    void failedLaunchesShowTheirMessage();
    void shortcutFailuresReadAlike_data();
    void shortcutFailuresReadAlike();
    void launchesAndTheirEndsAreTold_data();
    void launchesAndTheirEndsAreTold();
    void closingEndsTheWait_data();
    void closingEndsTheWait();
    void seamlessWaitEndsWithTheProgram_data();
    void seamlessWaitEndsWithTheProgram();
    void timeLimitEndsTheEntry_data();
    void timeLimitEndsTheEntry();
    void skipEndsTheRunningEntry();
    void outcomeSaysHowTheEntryEnded_data();
    void outcomeSaysHowTheEntryEnded();
    void unattendedFailureIsANotice();

private:
    // A program without execute permission and a file of a type nothing opens.
    void writeUnstartableFiles()
    {
        // writeTestFile rather than writeTestScript, so the file gets no execute permission and a
        // direct launch fails with EACCES.
        writeTestFile(m_dir.filePath("plain.exe"), "#!/bin/sh\nexit 0\n");
        writeTestFile(m_dir.filePath("data.zzqq"), QByteArray(64, '\x01'));
    }
    // Writes an executable script and returns its path, ready to be an entry's path.
    QString script(const QString &name, const QByteArray &body)
    {
        const QString path = m_dir.filePath(name);
        writeTestScript(path, body);
        return path;
    }
    // Kept in m_launcher so that cleanup deletes it; each test function calls this at most once.
    ItemLauncher *makeLauncher(int pauseMs)
    {
        m_launcher = new ItemLauncher(m_flags, m_messages, pauseMs);
        m_launcher->setObserver(&m_observer);
        return m_launcher;
    }

    // Shared by all tests, so files outlive the test that wrote them; tests remove their markers
    // and pid files before reuse.
    QTemporaryDir m_dir;
    // Tests change these flags after the launcher is made and expect the launcher to see the
    // change while it waits.
    RunFlags m_flags;
    RecordedMessages m_messages;
    RecordingObserver m_observer;
    ItemLauncher *m_launcher = nullptr;
};

void TestItemLauncher::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // No default applications: an unknown type has no handler here.
    qputenv("XDG_DATA_HOME", m_dir.filePath("data").toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", m_dir.filePath("config").toLocal8Bit());
    qputenv("XDG_DATA_DIRS", m_dir.filePath("nodata").toLocal8Bit());
}

void TestItemLauncher::init()
{
    // A full reset, because tests set terminating, seamless, unattended or a cleared runEnabled,
    // and these must not carry over to the next test.
    m_flags = RunFlags{};
    m_flags.runEnabled = true;
    m_messages.shown.clear();
    m_messages.notified.clear();
    m_observer.events.clear();
}

void TestItemLauncher::cleanup()
{
    delete m_launcher;
    m_launcher = nullptr;
}

void TestItemLauncher::directLaunchWithNoModeKeepsTheLastChosen()
{
    ItemLauncher *launcher = makeLauncher(10);
    const QString quick = script("quick.exe", "exit 0\n");
    // Maximized is recorded; NotChosen leaves it as it was; Normal replaces it.
    m_flags.showMode = ShowMode::Maximized;
    QVERIFY(launchAndWait(*launcher, {0, quick}));
    QCOMPARE(launcher->lastChosenShow(), ShowMode::Maximized);
    m_flags.showMode = ShowMode::NotChosen;
    QVERIFY(launchAndWait(*launcher, {0, quick}));
    QCOMPARE(launcher->lastChosenShow(), ShowMode::Maximized);
    m_flags.showMode = ShowMode::Normal;
    QVERIFY(launchAndWait(*launcher, {0, quick}));
    QCOMPARE(launcher->lastChosenShow(), ShowMode::Normal);
}

void TestItemLauncher::programIsWaitedFor_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("pauseMs");
    QTest::addColumn<QByteArray>("body"); // %1: the marker it leaves after half a second
    // Exit code 3 still counts as a waited-for end with no box shown.
    const QByteArray runs("sleep 0.5\ntouch '%1'\nexit 3\n");
    // The background group outlives the script, so only the marker proves the wait lasted until
    // the handed-over work ended, not just the script.
    const QByteArray handsOver("{ sleep 0.5; touch '%1'; } &\nexit 3\n");
    QTest::newRow("direct, a full pause for a quick program")
        << "half-second.exe" << ItemLauncher::DefaultPauseMs << runs;
    QTest::newRow("through the desktop, a full pause for a quick program")
        << "half-second" << ItemLauncher::DefaultPauseMs << runs;
    QTest::newRow("direct, short pauses until it ends") << "half-second.exe" << 50 << runs;
    QTest::newRow("through the desktop, short pauses until it ends") << "half-second" << 50 << runs;
    QTest::newRow("direct, a launcher that hands over and exits")
        << "hands-over.exe" << 50 << handsOver;
    QTest::newRow("through the desktop, a launcher that hands over and exits")
        << "hands-over" << 50 << handsOver;
}

// The wait lasts a whole number of pauses, and at least until nothing of the
// entry runs any more.
void TestItemLauncher::programIsWaitedFor()
{
    QFETCH(QString, name);
    QFETCH(int, pauseMs);
    QFETCH(QByteArray, body);
    constexpr int ProgramMs = 500;
    const QString marker = m_dir.filePath("ran");
    QFile::remove(marker);
    // %1 in the body becomes the marker's path.
    const QString program = script(name, QString::fromUtf8(body).arg(marker).toUtf8());
    QElapsedTimer elapsed;
    elapsed.start();
    QCOMPARE(launchAndWait(*makeLauncher(pauseMs), {0, program}), true);

    QVERIFY(QFile::exists(marker));
    // Expected minimum: with pause 50 it is max(50, 500) = 500 ms, set by the program; with
    // DefaultPauseMs the full pause counts even for a quick program.
    QVERIFY2(elapsed.elapsed() >= std::max(pauseMs, ProgramMs),
             qPrintable(QString::number(elapsed.elapsed())));
    QVERIFY(!m_flags.programRunning);
    // Ready means the runner has let go of the ended program and will accept the next launch.
    QCOMPARE(m_launcher->runner().state(), ProcessRunner::State::Ready);
    QVERIFY(m_messages.shown.isEmpty());
}

void TestItemLauncher::stopTakesEffectAtCheckpointAndLeavesProgramRunning()
{
    const QString pidFile = m_dir.filePath("long.pid");
    const QString program =
        script("long.exe", "echo $$ > '" + pidFile.toUtf8() + "'\nexec sleep 60\n");
    ItemLauncher *launcher = makeLauncher(5);
    // Stop is requested before the launch, so the launcher returns at its first checkpoint, at
    // least PausesPerCheckpoint pauses of 5 ms in.
    m_flags.runEnabled = false;
    QElapsedTimer elapsed;
    elapsed.start();

    QVERIFY(launchAndWait(*launcher, {0, program}));

    QVERIFY(elapsed.elapsed() >= ItemLauncher::PausesPerCheckpoint * 5);
    // Returned at a checkpoint: the program still runs and keeps the runner busy.
    QVERIFY(m_flags.programRunning);
    QVERIFY(!m_flags.runEnabled);
    QCOMPARE(launcher->runner().state(), ProcessRunner::State::Waiting);
    // The runner is still Waiting, so this launch is refused, and the box names the new path
    // rather than the running one.
    QVERIFY(launchAndWait(*launcher, {0, script("other.exe", "exit 0\n")}));
    QCOMPARE(m_messages.shown, QStringList{"Error\n" + m_dir.filePath("other.exe") +
                                           ": the previous program is still running"});

    const pid_t pid = readTestFile(pidFile).trimmed().toInt();
    QVERIFY(pid > 0);
    // Signal 0 only checks that the process exists.
    QCOMPARE(::kill(pid, 0), 0);
    ::kill(pid, SIGTERM);
    // programRunning clears once SIGTERM ends the program, so the launcher still follows the
    // program after it has returned.
    QTRY_VERIFY_WITH_TIMEOUT(!m_flags.programRunning, 10000);
}

void TestItemLauncher::failedLaunchesShowTheirMessage_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("text");   // the fixed first line
    QTest::addColumn<int>("error");      // the system's error number; 0: a reason of our own
    QTest::addColumn<QString>("reason"); // as the run log keeps it
    // 300 characters exceed the usual 255-byte name limit of Linux filesystems, which gives
    // ENAMETOOLONG.
    const QString tooLong = QString(300, u'n');
    QTest::newRow("missing program") << "missing.exe"
                                     << "Error" << ENOENT << "No such file or directory";
    QTest::newRow("program without execute permission") << "plain.exe"
                                                        << "Error" << EACCES << "Permission denied";
    QTest::newRow("program path too long") << tooLong + ".exe"
                                           << "Error" << ENAMETOOLONG << "File name too long";
    QTest::newRow("missing file") << "missing.mp4" << ShellFailed << ENOENT
                                  << "No such file or directory";
    QTest::newRow("document path too long")
        << tooLong + ".mp4" << ShellFailed << ENAMETOOLONG << "File name too long";
    // With error 0 the box shows the launcher's own reason text unchanged.
    QTest::newRow("unknown type") << "data.zzqq" << ShellFailed << 0
                                  << "no application is set to open this type";
}

// The box gives the system's reason in its own language where the system has
// it; the run log keeps the English words.
void TestItemLauncher::failedLaunchesShowTheirMessage()
{
    QFETCH(QString, name);
    QFETCH(QString, text);
    QFETCH(int, error);
    QFETCH(QString, reason);
    writeUnstartableFiles();
    const QString path = m_dir.filePath(name);

    QVERIFY(launchAndWait(*makeLauncher(10), {0, path}));

    // The box uses shownErrorText for a system error and the plain reason otherwise, while the
    // event always keeps the English reason.
    const QString shown = error ? shownErrorText(error) : reason;
    QCOMPARE(m_messages.shown, QStringList{text + "\n" + path + ": " + shown});
    QCOMPARE(m_observer.events.size(), 1);
    QCOMPARE(m_observer.events[0].reason, reason);
    QVERIFY(!m_flags.programRunning);
}

void TestItemLauncher::shortcutFailuresReadAlike_data()
{
    // A shortcut's content (none: no such file); it is resolved as the run resolves it.
    QTest::addColumn<QByteArray>("link");
    // A row whose target is empty is one where the box and log name only the shortcut.
    QTest::addColumn<QString>("target"); // empty: none read
    QTest::addColumn<int>("error");      // the system's error number; 0: a reason of our own
    QTest::addColumn<QString>("reason"); // as the run log keeps it
    QTest::newRow("shortcut that is gone")
        << QByteArray() << QString() << ENOENT << "No such file or directory";
    QTest::newRow("file that is no shortcut")
        << QByteArray("not a shortcut") << QString() << 0 << "the shortcut cannot be read";
    QTest::newRow("shortcut that names no file")
        << TestLink{}.bytes() << QString() << 0 << "the shortcut names no file";
    QTest::newRow("program of another machine")
        << TestLink{.localPath = "C:\\Apps\\Viewer.exe"}.bytes() << "C:\\Apps\\Viewer.exe" << 0
        << "not on this machine";
    QTest::newRow("only a relative path, not here")
        << TestLink{.relativePath = ".\\migwiz\\migwiz.exe",
                    .environmentTarget = "%windir%\\system32\\migwiz\\migwiz.exe"}
               .bytes()
        << "%windir%\\system32\\migwiz\\migwiz.exe" << 0 << "not on this machine";
    QTest::newRow("missing file of this machine")
        << TestLink{.localPath = "/nowhere/clip.mp4"}.bytes() << "/nowhere/clip.mp4" << ENOENT
        << "No such file or directory";
    const QString program = m_dir.filePath("plain.exe");
    QTest::newRow("program that cannot be started")
        << TestLink{.localPath = program.toUtf8()}.bytes() << program << EACCES
        << "Permission denied";
    const QString data = m_dir.filePath("data.zzqq");
    QTest::newRow("file no application opens")
        << TestLink{.localPath = data.toUtf8()}.bytes() << data << 0
        << "no application is set to open this type";
}

// Whatever stops a shortcut entry, the box names the shortcut and the target it
// looked for under one fixed line, and the run log's line has one form: the
// shortcut as its path, no route, and the target ahead of the reason.
void TestItemLauncher::shortcutFailuresReadAlike()
{
    QFETCH(QByteArray, link);
    QFETCH(QString, target);
    QFETCH(int, error);
    QFETCH(QString, reason);
    writeUnstartableFiles();
    const QString shortcut = m_dir.filePath("entry.lnk");
    QFile::remove(shortcut);
    // A null link (the first row) writes nothing, so the shortcut itself is missing.
    if (!link.isNull())
        writeTestFile(shortcut, link);

    ItemLauncher *launcher = makeLauncher(10);
    // An unresolvable shortcut gives an empty path, and the launch still runs as entry 3 with no
    // limit and the shortcut as its source.
    const QString resolved = launcher->resolveShortcut(shortcut).value_or(QString());
    QVERIFY(launchAndWait(*launcher, {3, resolved, 0s, shortcut}));

    // Example: for the other machine's program, the box names "entry.lnk → C:\Apps\Viewer.exe".
    const QString named = target.isEmpty() ? shortcut : shortcut + " → " + target;
    const QString shown = error ? shownErrorText(error) : reason;
    QCOMPARE(m_messages.shown, QStringList{ShellFailed + "\n" + named + ": " + shown});
    QCOMPARE(m_observer.events.size(), 1);
    // fields[0] is the time, which the comparison skips.
    const QList<QByteArray> fields = RunLog::line(m_observer.events[0]).split('\t');
    const QString detail = target.isEmpty() ? reason : target + ": " + reason;
    // The route and pid columns stay empty. escapedText doubles the backslashes of a Windows
    // target such as C:\Apps\Viewer.exe in the detail column.
    QCOMPARE(fields.mid(1), (QList<QByteArray>{"failure", "3", shortcut.toUtf8(), "", "",
                                               escapedText(detail).toUtf8()}));
}

void TestItemLauncher::launchesAndTheirEndsAreTold_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("body"); // empty: no such file
    QTest::addColumn<LaunchRoute>("route");
    QTest::addColumn<std::optional<ProcessExit>>("exit"); // nothing: the launch fails
    // Shorthand for a normal exit with the given code.
    const auto exited = [](int code) {
        return std::optional(ProcessExit{ProcessExit::Kind::Exited, code});
    };
    QTest::newRow("program") << "ends.exe" << QByteArray("exit 3\n") << LaunchRoute::Direct
                             << exited(3);
    // The shell sends SIGTERM to itself, so the exit is reported as Signalled with 15 rather than
    // as an exit code.
    QTest::newRow("program ended by a signal")
        << "killed.exe" << QByteArray("kill -TERM $$\n") << LaunchRoute::Direct
        << std::optional(ProcessExit{ProcessExit::Kind::Signalled, SIGTERM});
    QTest::newRow("opened file") << "opened-script" << QByteArray("exit 0\n") << LaunchRoute::Shell
                                 << exited(0);
    QTest::newRow("missing program")
        << "missing.exe" << QByteArray() << LaunchRoute::Direct << std::optional<ProcessExit>();
    QTest::newRow("missing file") << "missing.mp4" << QByteArray() << LaunchRoute::Shell
                                  << std::optional<ProcessExit>();
}

void TestItemLauncher::launchesAndTheirEndsAreTold()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, body);
    QFETCH(LaunchRoute, route);
    QFETCH(std::optional<ProcessExit>, exit);
    // An empty body means no file is written, so the launch fails.
    const QString path = body.isEmpty() ? m_dir.filePath(name) : script(name, body);

    QVERIFY(launchAndWait(*makeLauncher(10), {4, path}));

    const QList<RunEvent> &events = m_observer.events;
    // A failed launch records a single Failure; a started one records Launch and then End.
    QCOMPARE(events.size(), exit ? 2 : 1);
    for (const RunEvent &event : events) {
        QCOMPARE(event.entry, 4);
        QCOMPARE(event.path, path);
        QCOMPARE(event.route, std::optional(route));
    }
    if (!exit) {
        QCOMPARE(events[0].type, RunEvent::Type::Failure);
        QCOMPARE(events[0].reason, QStringLiteral("No such file or directory"));
        return;
    }
    QCOMPARE(events[0].type, RunEvent::Type::Launch);
    QVERIFY(events[0].pid > 0);
    QCOMPARE(events[1].type, RunEvent::Type::End);
    // End carries the same pid as Launch, so the two lines of the log can be paired.
    QCOMPARE(events[1].pid, events[0].pid);
    QCOMPARE(events[1].exit, exit);
    QVERIFY(events[1].ranMs >= 0);
}

void TestItemLauncher::closingEndsTheWait_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("direct") << "closing.exe";
    QTest::newRow("through the desktop") << "closing";
}

void TestItemLauncher::closingEndsTheWait()
{
    QFETCH(QString, name);
    const QString pidFile = m_dir.filePath("closing.pid");
    // Should closing not end the wait, this ends the program, so that the test
    // fails within seconds rather than after the program's minute.
    bool waitOutlivedClosing = false;
    // Safety bound of ten seconds, far shorter than the program's minute.
    QTimer bound;
    bound.setSingleShot(true);
    connect(&bound, &QTimer::timeout, this, [&] {
        waitOutlivedClosing = true;
        if (const pid_t pid = readTestFile(pidFile).trimmed().toInt(); pid > 0)
            ::kill(pid, SIGTERM);
    });
    bound.start(10000);
    QFile::remove(pidFile);
    const QString program = script(name, "echo $$ > '" + pidFile.toUtf8() + "'\nexec sleep 60\n");
    // After 200 ms the app is closing, which must end the wait while the program sleeps on.
    QTimer::singleShot(200, this, [this] { m_flags.terminating = true; });
    QVERIFY(launchAndWait(*makeLauncher(20), {0, program}));

    const pid_t pid = readTestFile(pidFile).trimmed().toInt();
    QVERIFY(pid > 0);
    QVERIFY(!waitOutlivedClosing);
    // Closing only ends the wait; the program is not stopped, so the test kills it itself.
    QCOMPARE(::kill(pid, 0), 0); // left running
    ::kill(pid, SIGTERM);
}

void TestItemLauncher::seamlessWaitEndsWithTheProgram_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("setDuringWait");
    QTest::newRow("direct") << "quick.exe" << false;
    QTest::newRow("through the desktop") << "quick-script" << false;
    QTest::newRow("chosen while the program runs") << "quick.exe" << true;
}

// The end is noticed as it happens: with pauses of a minute, a program of
// 0.3 s is followed at once, not a pause later.
void TestItemLauncher::seamlessWaitEndsWithTheProgram()
{
    QFETCH(QString, name);
    QFETCH(bool, setDuringWait);
    constexpr int LongPauseMs = 60000;
    const QString marker = m_dir.filePath("quick-ran");
    QFile::remove(marker);
    const QString program = script(name, "sleep 0.3\ntouch '" + marker.toUtf8() + "'\n");
    // For the third row seamless is off at the start and is turned on 100 ms in, while the 0.3 s
    // program still runs.
    m_flags.seamless = !setDuringWait;
    if (setDuringWait)
        QTimer::singleShot(100, this, [this] { m_flags.seamless = true; });

    QElapsedTimer elapsed;
    elapsed.start();
    QCOMPARE(launchAndWait(*makeLauncher(LongPauseMs), {0, program}), true);

    QVERIFY(QFile::exists(marker));
    // Under half the minute-long pause, so the end was caught as it happened and not at the
    // pause's end.
    QVERIFY2(elapsed.elapsed() < LongPauseMs / 2, qPrintable(QString::number(elapsed.elapsed())));
    QVERIFY(!m_flags.programRunning);
    QCOMPARE(m_launcher->runner().state(), ProcessRunner::State::Ready);
    QVERIFY(m_messages.shown.isEmpty());
}

void TestItemLauncher::timeLimitEndsTheEntry_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<std::chrono::seconds>("limit");
    QTest::addColumn<std::optional<CloseStep>>("step"); // none: it ended by itself

    const QByteArray endsWhenTold("exec sleep 60\n");
    // Ignored signals stay ignored in the child.
    const QByteArray ignoresTerm("trap '' TERM\nsleep 60 &\nwait\n");
    QTest::newRow("direct, ends when told")
        << "told.exe" << endsWhenTold << 1s << std::optional(CloseStep::Terminated);
    QTest::newRow("through the desktop, ends when told")
        << "told" << endsWhenTold << 1s << std::optional(CloseStep::Terminated);
    QTest::newRow("direct, ignores TERM, with a child")
        << "stubborn.exe" << ignoresTerm << 1s << std::optional(CloseStep::Killed);
    QTest::newRow("through the desktop, ignores TERM, with a child")
        << "stubborn" << ignoresTerm << 1s << std::optional(CloseStep::Killed);
    // The limit applies to the program that a launcher hands over to.
    const QByteArray handsOver("sleep 60 &\nexit 0\n");
    QTest::newRow("direct, hands over and exits")
        << "hands-over.exe" << handsOver << 1s << std::optional(CloseStep::Terminated);
    QTest::newRow("through the desktop, hands over and exits")
        << "hands-over" << handsOver << 1s << std::optional(CloseStep::Terminated);
    // A limit longer than the program, and 0 s for no limit, both give Launch and End with no
    // Limit event.
    QTest::newRow("ends by itself before its limit")
        << "quick.exe" << QByteArray("sleep 0.2\n") << 30s << std::optional<CloseStep>();
    QTest::newRow("no limit") << "quick.exe" << QByteArray("sleep 0.2\n") << 0s
                              << std::optional<CloseStep>();
}

// With pauses of a minute, the wait ends as soon as the close has ended the
// entry, not a pause later; nothing of the entry is left.
void TestItemLauncher::timeLimitEndsTheEntry()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, body);
    QFETCH(std::chrono::seconds, limit);
    QFETCH(std::optional<CloseStep>, step);
    constexpr int LongPauseMs = 60000;
    const QString pidFile = m_dir.filePath("limited.pid");
    const QString program = script(name, "echo $$ > '" + pidFile.toUtf8() + "'\n" + body);
    ItemLauncher *launcher = makeLauncher(LongPauseMs);
    // A short grace keeps even the steps up to a kill well inside the test's bounds.
    launcher->setCloseGrace(200ms);
    // Without seamless, the two rows that end by themselves would wait out the minute-long pause.
    m_flags.seamless = true; // an entry that ends by itself is followed at once too

    QElapsedTimer elapsed;
    elapsed.start();
    QCOMPARE(launchAndWait(*launcher, {3, program, limit}), true);

    QVERIFY2(elapsed.elapsed() < LongPauseMs / 2, qPrintable(QString::number(elapsed.elapsed())));
    // Launch, the limit with the step that ended the entry, and the end.
    const QList<RunEvent> &events = m_observer.events;
    QCOMPARE(events.size(), step ? 3 : 2);
    QCOMPARE(events.last().type, RunEvent::Type::End);
    if (step) {
        // The limit is 1 s in every row with a step, so at least 1000 ms must have passed.
        QVERIFY(elapsed.elapsed() >= std::chrono::milliseconds(limit).count());
        const RunEvent &ended = events.at(1);
        QCOMPARE(ended.type, RunEvent::Type::Limit);
        QCOMPARE(ended.closeStep, step);
        // Zero survivors: the step named ended everything of the entry.
        QCOMPARE(ended.survivors, 0);
        QCOMPARE(ended.entry, 3);
        QCOMPARE(ended.path, program);
        QCOMPARE(ended.pid, events.first().pid);
        QCOMPARE(ended.route, events.first().route);
    }
    // An empty list: no process is left in the script's session, which includes a handed-over or
    // inherited-TERM child.
    QCOMPARE(sessionProcesses(readTestFile(pidFile).trimmed().toInt()), QList<qint64>());
    // The next launch finds the runner ready.
    QCOMPARE(m_launcher->runner().state(), ProcessRunner::State::Ready);
    QVERIFY(m_messages.shown.isEmpty());
}

void TestItemLauncher::skipEndsTheRunningEntry()
{
    ItemLauncher *launcher = makeLauncher(60000);
    launcher->setCloseGrace(200ms);
    // Returns false when no entry runs.
    QVERIFY(!launcher->endCurrentEntry()); // nothing runs

    bool skipped = false;
    // Starts true so the test proves the second call really returned false.
    bool skippedTwice = true;
    // Both calls come 300 ms in: the first starts the close, and the second finds nothing left to
    // end.
    QTimer::singleShot(300, this, [&] {
        skipped = launcher->endCurrentEntry();
        skippedTwice = launcher->endCurrentEntry();
    });
    QCOMPARE(launchAndWait(*launcher, {0, script("endless.exe", "exec sleep 60\n")}), true);

    QVERIFY(skipped);
    QVERIFY(!skippedTwice);
    QList<RunEvent::Type> types;
    for (const RunEvent &event : m_observer.events)
        types << event.type;
    QCOMPARE(types, (QList{RunEvent::Type::Launch, RunEvent::Type::Skip, RunEvent::Type::End}));
    // TERM alone ended the sleep, so the close stopped at Terminated.
    QCOMPARE(m_observer.events.at(1).closeStep, CloseStep::Terminated);
    // Ended by the SIGTERM of the close.
    QCOMPARE(m_observer.events.at(2).exit, (ProcessExit{ProcessExit::Kind::Signalled, SIGTERM}));
    // After the wait, nothing runs, so skipping has nothing to act on.
    QVERIFY(!launcher->endCurrentEntry());
}

void TestItemLauncher::outcomeSaysHowTheEntryEnded_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("body"); // none: no such file
    QTest::addColumn<std::chrono::seconds>("limit");
    QTest::addColumn<LaunchOutcome>("outcome");
    QTest::newRow("exit code 0") << "well.exe" << QByteArray("exit 0\n") << 0s
                                 << LaunchOutcome::Ended;
    QTest::newRow("exit code 1") << "error.exe" << QByteArray("exit 1\n") << 0s
                                 << LaunchOutcome::Failed;
    QTest::newRow("through the desktop, exit code 1")
        << "error" << QByteArray("exit 1\n") << 0s << LaunchOutcome::Failed;
    QTest::newRow("a signal") << "crash.exe" << QByteArray("kill -SEGV $$\n") << 0s
                              << LaunchOutcome::Failed;
    // A missing program never starts, which is its own outcome apart from a failure.
    QTest::newRow("not there") << "missing.exe" << QByteArray() << 0s << LaunchOutcome::NotStarted;
    // Ended by the SIGTERM of the close, yet that is no failure of its own.
    QTest::newRow("its time limit")
        << "endless.exe" << QByteArray("exec sleep 60\n") << 1s << LaunchOutcome::EndedByUs;
}

// What the run's set-aside rule goes by: how the entry ended, and how long it
// ran up to its end, not up to the end of the pause in which that came.
void TestItemLauncher::outcomeSaysHowTheEntryEnded()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, body);
    QFETCH(std::chrono::seconds, limit);
    QFETCH(LaunchOutcome, outcome);
    // A pause of 1.5 s is long next to the quick programs, so a run time measured to the pause's
    // end would stand out.
    constexpr int PauseMs = 1500;
    const QString program = body.isEmpty() ? m_dir.filePath(name) : script(name, body);
    ItemLauncher *launcher = makeLauncher(PauseMs);
    launcher->setCloseGrace(200ms);
    m_flags.unattended = true;
    // Starts at -1 so the check proves launchOutcome wrote it.
    std::chrono::milliseconds ran{-1};
    QCOMPARE(launchOutcome(*launcher, {0, program, limit}, 60000, &ran), std::optional(outcome));
    if (limit == 0s)
        QVERIFY2(ran >= 0ms && ran.count() < PauseMs / 2, qPrintable(QString::number(ran.count())));
}

// A failure on a machine nobody watches is a notice, and the run goes on at once.
void TestItemLauncher::unattendedFailureIsANotice()
{
    m_flags.unattended = true;
    // Unattended, the failure makes launchAndWait return false, and the text goes to notified
    // instead of a box.
    QCOMPARE(launchAndWait(*makeLauncher(10), {0, m_dir.filePath("missing.exe")}), false);
    QVERIFY(m_messages.shown.isEmpty());
    QCOMPARE(m_messages.notified, QStringList{"Error\n" + m_dir.filePath("missing.exe") + ": " +
                                              shownErrorText(ENOENT)});
}

QTEST_GUILESS_MAIN(TestItemLauncher)
#include "tst_item_launcher.moc"
