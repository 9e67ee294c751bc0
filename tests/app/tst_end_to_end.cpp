#include "platform/SystemError.h"
#include "SessionProcesses.h"
#include "TestFiles.h"
#include "TestLinkFile.h"
#include "X11Desktop.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <csignal>
#include <sys/stat.h>

namespace {
constexpr int Timeout = 30000;
const QString BackdropTitle = QStringLiteral("Lantora backdrop");
const QString TestWindowTitle = QStringLiteral("test window");
} // namespace

// The real program on a real X server with a window manager: a prepared list,
// Start pressed in the window, the window closed, the settings written back.
class TestEndToEnd : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void runsTickedProgramsInOrderAndWritesSettingsBack();
    void shortcutFailuresNameTheShortcutInTheRunLog();
    void backdropLiesBeneathTheRunAndGoesWithIt();
    void noBackdropWithoutWindowManager();
    void storedBoundsFitTheScreen_data();
    void storedBoundsFitTheScreen();
    void failedStartupShowsWindowAfterItsError();
    void addDialogHasItsOwnJapaneseCaption();
    void timeLimitsCarryALoopingShowThrough();
    void hungAndCrashingEntriesDoNotHoldTheShow();
    void fileSizeLimitActsAsAFullDisk();

private:
    // The settings folder in `home`, holding `ini` and a list of `entries`.
    static QString writeSettings(const QTemporaryDir &home, const QByteArray &ini,
                                 const QStringList &entries);
    // Starts the program with its settings and runtime folders in `home`;
    // with a fileSizeLimit, it may write no file larger than that.
    static void startLantora(QProcess &lantora, const QTemporaryDir &home,
                             const QString &display = {}, const QStringList &arguments = {},
                             qint64 fileSizeLimit = 0);
    // Finds the program's window and presses its Start button; the window's id.
    static QString pressStart(const QString &display = {});
    static void closeLantora(QProcess &lantora, const QString &window);
    // Ends it as the end of the session does, which writes the settings.
    static void endSession(QProcess &lantora);
    // The visible windows titled exactly `title`, each with its geometry.
    static QStringList windows(const QString &title);
    static QString xdotool(const QStringList &arguments, const QString &display = {});
    // The window manager's _NET_FRAME_EXTENTS of `window`; empty until it has set them.
    static QList<int> frameExtents(const QString &window);
};

QString TestEndToEnd::xdotool(const QStringList &arguments, const QString &display)
{
    QProcess tool;
    if (!display.isEmpty()) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), display);
        tool.setProcessEnvironment(env);
    }
    // A search stops on an X error when a window it looks at goes away meanwhile
    // (say, one of the previous test's program): a search that waits for its
    // window then tries again.
    const bool waitsForWindow = arguments.value(0) == QLatin1String("search") &&
                                arguments.contains(QStringLiteral("--sync"));
    const QDeadlineTimer deadline(Timeout);
    for (;;) {
        tool.start(QStringLiteral("xdotool"), arguments);
        if (!tool.waitForFinished(int(deadline.remainingTime())))
            return {};
        const QString output = QString::fromLocal8Bit(tool.readAllStandardOutput()).trimmed();
        if (!output.isEmpty() || !waitsForWindow || deadline.hasExpired())
            return output;
        qInfo("xdotool %s: %s", qPrintable(arguments.join(u' ')),
              tool.readAllStandardError().trimmed().constData());
        QThread::msleep(100);
    }
}

QList<int> TestEndToEnd::frameExtents(const QString &window)
{
    QProcess xprop;
    xprop.start(QStringLiteral("xprop"), {"-id", window, "_NET_FRAME_EXTENTS"});
    xprop.waitForFinished(Timeout);
    // "_NET_FRAME_EXTENTS(CARDINAL) = 1, 1, 22, 4"
    const QString said = QString::fromLatin1(xprop.readAllStandardOutput());
    QList<int> extents;
    for (const QString &number : said.section(u'=', 1).split(u',', Qt::SkipEmptyParts)) {
        bool ok = false;
        extents << number.trimmed().toInt(&ok);
        if (!ok)
            return {};
    }
    return extents;
}

QString TestEndToEnd::writeSettings(const QTemporaryDir &home, const QByteArray &ini,
                                    const QStringList &entries)
{
    const QString settings = home.filePath(QStringLiteral("config/Pelmora/Lantora"));
    if (!QDir().mkpath(settings))
        qFatal("cannot make %s", qPrintable(settings));
    writeTestFile(settings + QStringLiteral("/lantora.ini"), ini);
    writeTestFile(settings + QStringLiteral("/$Demo_List.Txt"),
                  "\xEF\xBB\xBF" + entries.join(QStringLiteral("\r\n")).toUtf8() + "\r\n");
    return settings;
}

void TestEndToEnd::startLantora(QProcess &lantora, const QTemporaryDir &home,
                                const QString &display, const QStringList &arguments,
                                qint64 fileSizeLimit)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    // The run log too stays in the test's own folder.
    env.insert(QStringLiteral("XDG_STATE_HOME"), home.filePath(QStringLiteral("state")));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.path());
    env.insert(QStringLiteral("TMPDIR"), home.path());
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    if (!display.isEmpty())
        env.insert(QStringLiteral("DISPLAY"), display);
    lantora.setProcessEnvironment(env);
    if (fileSizeLimit > 0) {
        // prlimit sets the limit and becomes the program, as a shell's ulimit -f does.
        lantora.start(QStringLiteral("prlimit"),
                      QStringList{QStringLiteral("--fsize=%1").arg(fileSizeLimit),
                                  QStringLiteral(LANTORA_BINARY)} +
                          arguments);
    } else {
        lantora.start(QStringLiteral(LANTORA_BINARY), arguments);
    }
    QVERIFY(lantora.waitForStarted());
}

QString TestEndToEnd::pressStart(const QString &display)
{
    const QString window =
        xdotool({"search", "--sync", "--onlyvisible", "--name", "^Lantora$"}, display);
    // The Start button, at the top left of the window.
    if (!window.isEmpty())
        xdotool({"mousemove", "--window", window, "28", "20", "click", "1"}, display);
    return window;
}

void TestEndToEnd::closeLantora(QProcess &lantora, const QString &window)
{
    xdotool({"windowactivate", "--sync", window, "key", "--clearmodifiers", "alt+F4"});
    QVERIFY(lantora.waitForFinished(20000));
    // A crash on the way out says what Lantora last printed.
    QVERIFY2(lantora.exitStatus() == QProcess::NormalExit && lantora.exitCode() == 0,
             lantora.readAllStandardError().right(2000).constData());
}

void TestEndToEnd::endSession(QProcess &lantora)
{
    ::kill(pid_t(lantora.processId()), SIGTERM);
    QVERIFY(lantora.waitForFinished(20000));
    QCOMPARE(lantora.exitCode(), 0);
}

QStringList TestEndToEnd::windows(const QString &title)
{
    const QString found = xdotool({"search", "--onlyvisible", "--name", "^" + title + "$",
                                   "getwindowgeometry", "--shell", "%@"});
    QStringList result;
    for (const QString &block : found.split(QStringLiteral("WINDOW="), Qt::SkipEmptyParts))
        result << block.simplified();
    return result;
}

void TestEndToEnd::runsTickedProgramsInOrderAndWritesSettingsBack()
{
    QTemporaryDir home;
    const QString log = home.filePath(QStringLiteral("programs.log"));
    QStringList programs;
    for (const char *name : {"first", "second", "third"}) {
        programs << home.filePath(QLatin1String(name) + QStringLiteral(".exe"));
        writeTestScript(programs.last(),
                        "echo " + QByteArray(name) + " >> '" + log.toUtf8() + "'\n");
    }
    const QString settings = writeSettings(
        home, "[WBCondition]\r\nItemNum=3\r\nPrgPath0=1\r\nPrgPath1=0\r\nPrgPath2=1\r\n", programs);
    const QByteArray list = readTestFile(settings + QStringLiteral("/$Demo_List.Txt"));

    QProcess lantora;
    startLantora(lantora, home);
    const QString window = pressStart();
    QVERIFY2(!window.isEmpty(), "the window did not show");

    QTRY_COMPARE_WITH_TIMEOUT(readTestFile(log), QByteArray("first\nthird\n"), 30000);
    // The run ends one pause after the last program.
    QTest::qWait(3000);
    QCOMPARE(readTestFile(log), QByteArray("first\nthird\n"));

    closeLantora(lantora, window);

    QCOMPARE(readTestFile(settings + QStringLiteral("/$Demo_List.Txt")), list);
    const QByteArray ini = readTestFile(settings + QStringLiteral("/lantora.ini"));
    QVERIFY2(ini.contains("ItemNum=3\r\nPrgPath0=1\r\nPrgPath1=0\r\nPrgPath2=1\r\n"),
             ini.constData());
    QVERIFY2(ini.contains("[Window]\r\nLeft="), ini.constData());
}

// The launched program's window stays above the backdrop, and so does the
// program's own window; the backdrop never takes the focus and goes when the
// run ends.
// A show going on by itself past shortcuts that lead nowhere: each failure's
// line names the shortcut, no route, and the target it looked for.
void TestEndToEnd::shortcutFailuresNameTheShortcutInTheRunLog()
{
    QTemporaryDir home;
    const QString log = home.filePath(QStringLiteral("programs.log"));
    const QString gone = home.filePath(QStringLiteral("gone.lnk"));
    const QString clip = home.filePath(QStringLiteral("clip.lnk"));
    const QString missing = home.filePath(QStringLiteral("missing.mp4"));
    writeTestFile(clip, TestLink{.localPath = missing.toUtf8()}.bytes());
    const QString last = home.filePath(QStringLiteral("last.exe"));
    writeTestScript(last, "echo last >> '" + log.toUtf8() + "'\n");
    writeSettings(home,
                  "[WBCondition]\r\nUnattended=1\r\nItemNum=3\r\n"
                  "PrgPath0=1\r\nPrgPath1=1\r\nPrgPath2=1\r\n",
                  {gone, clip, last});

    QProcess lantora;
    startLantora(lantora, home);
    const QString window = pressStart();
    QVERIFY2(!window.isEmpty(), "the window did not show");
    QTRY_COMPARE_WITH_TIMEOUT(readTestFile(log), QByteArray("last\n"), 30000);

    QList<QList<QByteArray>> failures;
    const QByteArray runLog =
        readTestFile(home.filePath(QStringLiteral("state/Pelmora/Lantora/run.log")));
    for (const QByteArray &line : runLog.split('\n')) {
        const QList<QByteArray> columns = line.split('\t');
        if (columns.value(1) == "failure")
            failures << columns.mid(2);
    }
    QCOMPARE(failures,
             (QList<QList<QByteArray>>{
                 {"0", gone.toUtf8(), "", "", "No such file or directory"},
                 {"1", clip.toUtf8(), "", "", missing.toUtf8() + ": No such file or directory"}}));

    closeLantora(lantora, window);
}

void TestEndToEnd::backdropLiesBeneathTheRunAndGoesWithIt()
{
    QTemporaryDir home;
    const QString program = home.filePath(QStringLiteral("window.exe"));
    QVERIFY(QFile::link(QStringLiteral(TEST_WINDOW_PROGRAM), program));
    // A FIFO that nobody writes as the picture: reading it would wait for ever.
    const QString picture = home.filePath(QStringLiteral("picture.png"));
    QCOMPARE(::mkfifo(QFile::encodeName(picture).constData(), 0600), 0);
    const QString settings =
        writeSettings(home,
                      "[WBCondition]\r\nBackdrop=1\r\nBackdropImage=" + picture.toUtf8() +
                          "\r\nItemNum=1\r\nPrgPath0=1\r\n",
                      {program});

    X11Desktop desktop;
    QVERIFY2(desktop.isOpen(), "needs the test display with its window manager");
    QProcess lantora;
    startLantora(lantora, home);
    const QString window = xdotool({"search", "--sync", "--onlyvisible", "--name", "^Lantora$"});
    QVERIFY2(!window.isEmpty(), "the window did not show");
    QCOMPARE(desktop.clientNamed(BackdropTitle), xcb_window_t(0)); // none before a run
    pressStart();

    xcb_window_t launched = 0;
    xcb_window_t backdrop = 0;
    QTRY_VERIFY_WITH_TIMEOUT((launched = desktop.clientNamed(TestWindowTitle)) != 0, Timeout);
    // The launched program outlives the program; a failed check must not leave it behind.
    const auto endProgram = [launched] { xdotool({"windowkill", QString::number(launched)}); };
    auto endProgramOnFailure = qScopeGuard(endProgram);
    QTRY_VERIFY_WITH_TIMEOUT((backdrop = desktop.clientNamed(BackdropTitle)) != 0, Timeout);
    const xcb_window_t own = window.toUInt();
    QTRY_VERIFY_WITH_TIMEOUT(desktop.stacking().indexOf(backdrop) == 0, Timeout);
    QVERIFY(desktop.stacking().contains(launched));
    QVERIFY(desktop.stacking().contains(own));

    const xcb_rectangle_t frame = desktop.frame(backdrop);
    const xcb_rectangle_t screen = desktop.screenArea();
    QCOMPARE(QRect(frame.x, frame.y, frame.width, frame.height),
             QRect(screen.x, screen.y, screen.width, screen.height));
    const QList<xcb_atom_t> states = desktop.states(backdrop);
    QVERIFY(states.contains(desktop.ewmh()->_NET_WM_STATE_BELOW));
    QVERIFY(states.contains(desktop.ewmh()->_NET_WM_STATE_SKIP_TASKBAR));
    QVERIFY(states.contains(desktop.ewmh()->_NET_WM_STATE_SKIP_PAGER));
    QVERIFY(desktop.inputFocus() != backdrop);
    QVERIFY(desktop.activeWindow() != backdrop);
    // Black, and the run log says why.
    QVERIFY(readTestFile(home.filePath(QStringLiteral("state/Pelmora/Lantora/run.log")))
                .contains("\tbackdrop\t\t" + picture.toUtf8() +
                          "\t\t\tnot a regular file but a FIFO\n"));

    // The program ends; without Loop the run ends with it, and the backdrop goes.
    endProgramOnFailure.dismiss();
    endProgram();
    QTRY_COMPARE_WITH_TIMEOUT(desktop.clientNamed(BackdropTitle), xcb_window_t(0), Timeout);
    QVERIFY(desktop.clientNamed(QStringLiteral("Lantora")) != 0);

    closeLantora(lantora, window);
    QVERIFY(readTestFile(settings + QStringLiteral("/lantora.ini")).contains("Backdrop=1\r\n"));
}

// Without a window manager nothing keeps a backdrop below the programs: the run
// goes on without one.
void TestEndToEnd::noBackdropWithoutWindowManager()
{
    QProcess server;
    server.start(QStringLiteral("Xvfb"), {QStringLiteral("-displayfd"), QStringLiteral("1"),
                                          QStringLiteral("-nolisten"), QStringLiteral("tcp")});
    QVERIFY(server.waitForReadyRead(Timeout));
    const QString display =
        QLatin1Char(':') + QString::fromLatin1(server.readAllStandardOutput().trimmed());

    QTemporaryDir home;
    const QString log = home.filePath(QStringLiteral("programs.log"));
    const QString program = home.filePath(QStringLiteral("show.exe"));
    writeTestScript(program, "echo started >> '" + log.toUtf8() + "'\nsleep 3\n");
    writeSettings(home, "[WBCondition]\r\nBackdrop=1\r\nItemNum=1\r\nPrgPath0=1\r\n", {program});

    QProcess lantora;
    startLantora(lantora, home, display);
    const QString window = pressStart(display);
    QVERIFY2(!window.isEmpty(), "the window did not show");
    QTRY_COMPARE_WITH_TIMEOUT(readTestFile(log), QByteArray("started\n"), Timeout);
    QCOMPARE(xdotool({"search", "--name", "^" + BackdropTitle + "$"}, display), QString());

    lantora.terminate();
    QVERIFY(lantora.waitForFinished(Timeout));
    server.terminate();
    server.waitForFinished();
}

void TestEndToEnd::storedBoundsFitTheScreen_data()
{
    // The test screen is 1280 x 800.
    QTest::addColumn<QByteArray>("stored");
    QTest::addColumn<bool>("keptExactly");
    QTest::newRow("fits") << QByteArray("Left=200\r\nTop=150\r\nWidth=500\r\nHeight=300") << true;
    QTest::newRow("huge") << QByteArray("Left=100\r\nTop=100\r\nWidth=100000\r\nHeight=100000")
                          << false;
    QTest::newRow("far off the screen")
        << QByteArray("Left=-5000\r\nTop=-5000\r\nWidth=300\r\nHeight=200") << false;
}

void TestEndToEnd::storedBoundsFitTheScreen()
{
    QFETCH(QByteArray, stored);
    QFETCH(bool, keptExactly);
    QTemporaryDir home;
    const QString iniFile =
        writeSettings(home, "[Window]\r\n" + stored + "\r\n", {}) + QStringLiteral("/lantora.ini");

    QProcess lantora;
    startLantora(lantora, home);
    const QString window = xdotool({"search", "--sync", "--onlyvisible", "--name", "^Lantora$"});
    QVERIFY(!window.isEmpty());
    // The window manager's frame around it: left, right, top, bottom.
    QList<int> frame;
    QTRY_VERIFY_WITH_TIMEOUT((frame = frameExtents(window)).size() == 4, Timeout);
    endSession(lantora);

    // What the window was given is stored back: on the screen, and no larger,
    // frame and all.
    const QByteArray ini = readTestFile(iniFile);
    if (keptExactly) {
        QVERIFY2(ini.startsWith("[Window]\r\n" + stored + "\r\n"), ini.constData());
        return;
    }
    const auto value = [&ini](const char *key) {
        const qsizetype start = ini.indexOf(QByteArray(key) + '=') + qstrlen(key) + 1;
        return ini.mid(start, ini.indexOf('\r', start) - start).toInt();
    };
    QVERIFY2(value("Left") >= 0 && value("Left") + 64 <= 1280, ini.constData());
    QVERIFY2(value("Top") >= 0 && value("Top") + 32 <= 800, ini.constData());
    QVERIFY2(frame[0] + value("Width") + frame[1] <= 1280, ini.constData());
    QVERIFY2(frame[2] + value("Height") + frame[3] <= 800, ini.constData());
}

void TestEndToEnd::failedStartupShowsWindowAfterItsError()
{
    QTemporaryDir home;
    const QString settings = writeSettings(home, {}, {});
    writeTestFile(settings + QStringLiteral("/$Demo_List.Txt"), "/show/\xff\xfe broken.exe\r\n");

    QProcess lantora;
    startLantora(lantora, home);
    // The error box first, alone: the window is still hidden.
    const QString box = xdotool({"search", "--sync", "--onlyvisible", "--name", "^Lantora$"});
    QVERIFY(!box.isEmpty());
    QCOMPARE(windows(QStringLiteral("Lantora")).size(), 1);
    xdotool({"windowactivate", "--sync", box, "key", "--clearmodifiers", "Return"});

    // No notification area on the test screen: the window comes up once the box is gone.
    QTRY_COMPARE_WITH_TIMEOUT(windows(QStringLiteral("Lantora")).join(u'|').section(u' ', 3),
                              QStringLiteral("WIDTH=300 HEIGHT=200 SCREEN=0"), Timeout);
    endSession(lantora);
}

void TestEndToEnd::addDialogHasItsOwnJapaneseCaption()
{
    QTemporaryDir home;
    writeSettings(home, {}, {});
    QProcess lantora;
    startLantora(lantora, home);
    const QString window = xdotool({"search", "--sync", "--onlyvisible", "--name", "^Lantora$"});
    QVERIFY(!window.isEmpty());
    // リスト追加, below the Start button.
    xdotool({"mousemove", "--window", window, "60", "49", "click", "1"});

    // Qt's own open dialog, in Japanese, with no " — Lantora" after its caption.
    QVERIFY(!xdotool({"search", "--sync", "--onlyvisible", "--name", "^開く$"}).isEmpty());
    endSession(lantora);
}

// Entries that never end by themselves, each with a limit of 2 s: one closes
// its window when asked, one ends only when told, one has to be killed. The
// looping show goes through them again and again, and leaves nothing behind.
void TestEndToEnd::timeLimitsCarryALoopingShowThrough()
{
    QTemporaryDir home;
    const QString log = home.filePath(QStringLiteral("programs.log"));
    const QByteArray window(TEST_WINDOW_PROGRAM);
    const QList<std::pair<const char *, QByteArray>> bodies{
        {"closes", "exec " + window + " --on-close=exit\n"},
        {"ignores", "exec " + window + " --on-close=ignore\n"},
        {"stubborn", "trap '' TERM\nsleep 600 &\nwait\n"},
    };
    QStringList programs;
    for (const auto &[name, body] : bodies) {
        programs << home.filePath(QLatin1String(name) + QStringLiteral(".exe"));
        writeTestScript(programs.last(),
                        "echo " + QByteArray(name) + " $$ >> '" + log.toUtf8() + "'\n" + body);
    }
    const QString settings =
        writeSettings(home,
                      "[WBCondition]\r\nLoop=1\r\nCloseGrace=1\r\nItemNum=3\r\n"
                      "PrgPath0=1\r\nPrgPath1=1\r\nPrgPath2=1\r\n"
                      "PrgTime0=2\r\nPrgTime1=2\r\nPrgTime2=2\r\n",
                      programs);
    // The launches, in order: "name pid" each.
    const auto launches = [&log] {
        return QString::fromLocal8Bit(readTestFile(log)).split(u'\n', Qt::SkipEmptyParts);
    };
    // Whatever runs when the test ends, passed or not, goes with it.
    const auto endAll = qScopeGuard([&] {
        for (const QString &launch : launches()) {
            for (pid_t pid : sessionProcesses(launch.section(u' ', 1).toInt()))
                ::kill(pid, SIGKILL);
        }
    });

    QProcess lantora;
    startLantora(lantora, home);
    const QString lantoraWindow = pressStart();
    QVERIFY2(!lantoraWindow.isEmpty(), "the window did not show");

    QTRY_VERIFY_WITH_TIMEOUT(launches().size() >= 4, 60000);
    QStringList names;
    for (const QString &launch : launches().mid(0, 4))
        names << launch.section(u' ', 0, 0);
    QCOMPARE(names, (QStringList{"closes", "ignores", "stubborn", "closes"}));
    // The first pass left nothing of its entries.
    for (const QString &launch : launches().mid(0, 3))
        QCOMPARE(sessionProcesses(launch.section(u' ', 1).toInt()), QList<qint64>());
    // The run log tells which step ended each: entry, then step.
    QStringList limits;
    const QList<QByteArray> logLines =
        readTestFile(home.filePath(QStringLiteral("state/Pelmora/Lantora/run.log"))).split('\n');
    for (const QByteArray &line : logLines) {
        const QList<QByteArray> columns = line.split('\t');
        if (columns.value(1) == "limit")
            limits << QString::fromUtf8(columns.value(2) + ' ' + columns.value(6));
    }
    QCOMPARE(limits.mid(0, 3), (QStringList{"0 closed", "1 terminated", "2 killed"}));

    closeLantora(lantora, lantoraWindow);
}

// A file-size limit (ulimit -f, systemd's LimitFSIZE=) is met as a full disk:
// the show goes on while the run log can take no more, the log keeps whole
// lines, and a close whose files would pass the limit says so on standard
// error and leaves the stored files as they were.
// A looping show without time limits: an entry whose window stops answering is
// ended as hung every pass, one that exits with an error at once is set aside
// after three passes, and the entry between them runs every pass.
void TestEndToEnd::hungAndCrashingEntriesDoNotHoldTheShow()
{
    QTemporaryDir home;
    QVERIFY(home.isValid());
    const QString log = home.filePath(QStringLiteral("programs.log"));
    const QList<std::pair<const char *, QByteArray>> bodies{
        {"hangs", "exec " TEST_WINDOW_PROGRAM " --net-wm-pid --ping --stop-answering-after=500\n"},
        {"crashes", "exit 1\n"},
        {"runs", "sleep 0.1\n"},
    };
    QStringList programs;
    for (const auto &[name, body] : bodies) {
        programs << home.filePath(QLatin1String(name) + QStringLiteral(".exe"));
        writeTestScript(programs.last(),
                        "echo " + QByteArray(name) + " $$ >> '" + log.toUtf8() + "'\n" + body);
    }
    writeSettings(home,
                  "[WBCondition]\r\nLoop=1\r\nHungAfter=2\r\nItemNum=3\r\n"
                  "PrgPath0=1\r\nPrgPath1=1\r\nPrgPath2=1\r\n",
                  programs);
    const auto launchesOf = [&log](const QByteArray &name) {
        return readTestFile(log).count(name + ' ');
    };
    // Whatever runs when the test ends, passed or not, goes with it.
    const auto endAll = qScopeGuard([&] {
        for (const QString &launch :
             QString::fromLocal8Bit(readTestFile(log)).split(u'\n', Qt::SkipEmptyParts)) {
            if (const int pid = launch.section(u' ', 1).toInt(); pid > 0) {
                for (pid_t each : sessionProcesses(pid))
                    ::kill(each, SIGKILL);
            }
        }
    });

    QProcess lantora;
    startLantora(lantora, home);
    const QString lantoraWindow = pressStart();
    QVERIFY2(!lantoraWindow.isEmpty(), "the window did not show");

    QTRY_VERIFY_WITH_TIMEOUT(launchesOf("runs") >= 5, 120000);
    QCOMPARE(launchesOf("crashes"), 3);
    QVERIFY(launchesOf("hangs") >= 5);
    QStringList told;
    for (const QByteArray &line :
         readTestFile(home.filePath(QStringLiteral("state/Pelmora/Lantora/run.log"))).split('\n')) {
        const QList<QByteArray> columns = line.split('\t');
        if (columns.value(1) == "hung" || columns.value(1) == "set-aside")
            told << QString::fromUtf8(columns.value(1) + ' ' + columns.value(2));
    }
    QCOMPARE(told.count(QStringLiteral("set-aside 1")), 1);
    QVERIFY(told.count(QStringLiteral("hung 0")) >= 4);

    closeLantora(lantora, lantoraWindow);
}

void TestEndToEnd::fileSizeLimitActsAsAFullDisk()
{
    QTemporaryDir home;
    const QString launches = home.filePath(QStringLiteral("launches.log"));
    const QString program = home.filePath(QStringLiteral("quick.exe"));
    writeTestScript(program, "echo x >> '" + launches.toUtf8() + "'\n");
    // Enough ticked entries that the INI file and the list file pass the limit.
    const int count = 1500;
    QByteArray ini = "[WBCondition]\r\nLoop=1\r\nItemNum=" + QByteArray::number(count) + "\r\n";
    for (int i = 0; i < count; ++i)
        ini += "PrgPath" + QByteArray::number(i) + "=1\r\n";
    const QString settings = writeSettings(home, ini, QStringList(count, program));
    const QString iniFile = settings + QStringLiteral("/lantora.ini");
    const QString listFile = settings + QStringLiteral("/$Demo_List.Txt");
    const QByteArray storedIni = readTestFile(iniFile);
    const QByteArray storedList = readTestFile(listFile);
    const qint64 limit = 16384;
    QVERIFY(storedIni.size() > limit && storedList.size() > limit);
    // A run log with room for a few more lines.
    const QString runLog = home.filePath(QStringLiteral("state/Pelmora/Lantora/run.log"));
    QVERIFY(QDir().mkpath(QFileInfo(runLog).path()));
    const QByteArray earlier = QByteArray(99, '-') + '\n';
    writeTestFile(runLog, earlier.repeated(int(limit / earlier.size()) - 3));

    QProcess lantora;
    startLantora(lantora, home, {}, {QStringLiteral("--start")}, limit);
    QByteArray errors;
    QTRY_VERIFY_WITH_TIMEOUT(
        (errors += lantora.readAllStandardError()).contains("File too large") ||
            lantora.state() == QProcess::NotRunning,
        Timeout);
    QVERIFY2(lantora.state() == QProcess::Running, "the file-size limit ended the program");
    QVERIFY2(
        errors.contains("the run log " + runLog.toUtf8() + " cannot be written: File too large"),
        errors.constData());
    // The show goes on without its log.
    const qsizetype launched = readTestFile(launches).size();
    QTRY_VERIFY_WITH_TIMEOUT(readTestFile(launches).size() > launched + 2, Timeout);
    QCOMPARE(lantora.state(), QProcess::Running);

    endSession(lantora);
    errors += lantora.readAllStandardError();
    // Told as a box would tell it, the reason in Japanese where the system has it.
    QVERIFY2(errors.contains(iniFile.toUtf8() + " に書き込めません\n" + iniFile.toUtf8() + ": " +
                             shownErrorText(EFBIG).toUtf8()),
             errors.constData());
    QCOMPARE(readTestFile(iniFile), storedIni);
    QCOMPARE(readTestFile(listFile), storedList);
    QCOMPARE(QDir(settings).entryList(QDir::Files | QDir::Hidden).size(), 2);
    // Whole lines only, the last ones of the show.
    const QByteArray log = readTestFile(runLog);
    QVERIFY(log.size() <= limit && log.endsWith('\n'));
    const QList<QByteArray> lines =
        log.mid(earlier.size() * (limit / earlier.size() - 3)).split('\n');
    QVERIFY(lines.size() > 2);
    for (const QByteArray &line : lines.first(lines.size() - 1))
        QCOMPARE(line.count('\t'), 6);
}

QTEST_GUILESS_MAIN(TestEndToEnd)
#include "tst_end_to_end.moc"
