/*
 * Checks the run log's text and file handling. It covers escapedText on awkward characters and the
 * tab-separated columns RunLog::line gives each kind of event: time, type, entry, path, route, pid
 * and detail. It also runs a short real run through RunSequence and ItemLauncher into the log,
 * checks rotation of a full log into numbered older files, and checks the single warning for a
 * path that cannot be written. Last, it checks that lines stay whole when the file-size limit
 * stops a write.
 */
#include "FakeRunParts.h"
#include "run/ItemLauncher.h"
#include "run/RunFlags.h"
#include "run/RunLog.h"
#include "run/RunSequence.h"
#include "run/UserMessages.h"
#include "settings/FileSizeLimit.h"
#include "TestFiles.h"

#include <QDir>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <sys/stat.h>

namespace {
// Entry -1, the default, leaves the entry column empty, as the pass and backdrop rows show.
RunEvent makeEvent(RunEvent::Type type, int entry = -1, const QString &path = {})
{
    RunEvent e;
    e.type = type;
    e.entry = entry;
    e.path = path;
    return e;
}

// The columns after the time.
QByteArray withoutTime(const QByteArray &line)
{
    // indexOf gives -1 for a line without a tab, and mid(0) then keeps the whole line.
    return line.mid(line.indexOf('\t') + 1);
}

QList<QByteArray> logLines(const QString &path)
{
    // The newline at the end leaves one empty last piece, which is dropped; an empty file gives an
    // empty list.
    QList<QByteArray> lines = readTestFile(path).split('\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}
} // namespace

class TestRunLog : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void escapedText_data();
    void escapedText();
    void lineKeepsItsColumns_data();
    void lineKeepsItsColumns();
    void shortRunIsLogged();
    void fullLogIsMovedAside();
    void unusableLogWarnsOnceAndTheRunGoesOn_data();
    void unusableLogWarnsOnceAndTheRunGoesOn();
    void fullDiskLeavesWholeLines();

private:
    QTemporaryDir m_dir;
};

void TestRunLog::escapedText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("escaped");
    // Non-ASCII letters and spaces pass through unchanged.
    QTest::newRow("plain") << QStringLiteral("/srv/デモ/a b.mp4")
                           << QStringLiteral("/srv/デモ/a b.mp4");
    // The backslash is doubled so that it cannot be read as the start of an escape.
    QTest::newRow("backslash") << QStringLiteral(R"(C:\show\t.exe)")
                               << QStringLiteral(R"(C:\\show\\t.exe)");
    QTest::newRow("line breaks and tab")
        << QStringLiteral("a\tb\nc\rd") << QStringLiteral(R"(a\tb\nc\rd)");
    // What would drive a terminal or start a line of its own.
    QTest::newRow("ESC, BEL, VT, FF, DEL")
        << QStringLiteral("\x1b[2J\x07\x0b\x0c\x7f")
        << QStringLiteral(R"(\u001b[2J\u0007\u000b\u000c\u007f)");
    QTest::newRow("C1: CSI and NEL")
        << QStringLiteral("\u009b31m\u0085") << QStringLiteral(R"(\u009b31m\u0085)");
    QTest::newRow("line and paragraph separators")
        << QStringLiteral("a\u2028b\u2029") << QStringLiteral(R"(a\u2028b\u2029)");
    QTest::newRow("NUL") << QString(QChar(0)) << QStringLiteral(R"(\u0000)");
}

void TestRunLog::escapedText()
{
    QFETCH(QString, text);
    QFETCH(QString, escaped);
    QCOMPARE(::escapedText(text), escaped);
}

void TestRunLog::lineKeepsItsColumns_data()
{
    QTest::addColumn<RunEvent>("event");
    QTest::addColumn<QByteArray>("columns");

    RunEvent launch = makeEvent(RunEvent::Type::Launch, 2, QStringLiteral("/srv/a\tb.mp4"));
    launch.route = LaunchRoute::Shell;
    launch.pid = 4321;
    QTest::newRow("tab in a path")
        << launch << QByteArray("launch\t2\t/srv/a\\tb.mp4\tshell\t4321\t");

    RunEvent end = makeEvent(RunEvent::Type::End, 0, QStringLiteral("/opt/デモ.exe"));
    end.route = LaunchRoute::Direct;
    end.pid = 17;
    end.exit = ProcessExit{ProcessExit::Kind::Signalled, SIGTERM};
    end.ranMs = 61250;
    QTest::newRow("end by a signal")
        << end << QByteArray("end\t0\t/opt/デモ.exe\tdirect\t17\tsignal=15 ran=61.250s");

    RunEvent failure = makeEvent(RunEvent::Type::Failure, 1, QStringLiteral("/x.exe"));
    failure.route = LaunchRoute::Direct;
    failure.reason = QStringLiteral("Permission denied\nfor sure");
    QTest::newRow("failure with its reason")
        << failure << QByteArray("failure\t1\t/x.exe\tdirect\t\tPermission denied\\nfor sure");

    // The step of the close that ended the entry.
    RunEvent limit = makeEvent(RunEvent::Type::Limit, 1, QStringLiteral("/srv/show.mp4"));
    limit.route = LaunchRoute::Shell;
    limit.pid = 812;
    limit.closeStep = CloseStep::Closed;
    QTest::newRow("limit") << limit << QByteArray("limit\t1\t/srv/show.mp4\tshell\t812\tclosed");
    RunEvent skip = makeEvent(RunEvent::Type::Skip, 0, QStringLiteral("/opt/demo.exe"));
    skip.route = LaunchRoute::Direct;
    skip.pid = 90;
    skip.closeStep = CloseStep::Killed;
    QTest::newRow("skip") << skip << QByteArray("skip\t0\t/opt/demo.exe\tdirect\t90\tkilled");
    // Never "killed" while something of the entry still runs.
    skip.survivors = 3;
    QTest::newRow("processes that survived the kill")
        << skip << QByteArray("skip\t0\t/opt/demo.exe\tdirect\t90\tsurvived=3");

    RunEvent hung = makeEvent(RunEvent::Type::Hung, 2, QStringLiteral("/opt/frozen.exe"));
    hung.route = LaunchRoute::Direct;
    hung.pid = 77;
    hung.closeStep = CloseStep::Terminated;
    QTest::newRow("hung") << hung << QByteArray("hung\t2\t/opt/frozen.exe\tdirect\t77\tterminated");
    // A Windows exception code, as Windows itself writes it.
    RunEvent crash = makeEvent(RunEvent::Type::End, 2, QStringLiteral("C:\\show\\crash.exe"));
    crash.route = LaunchRoute::Direct;
    crash.pid = 77;
    crash.exit = ProcessExit{ProcessExit::Kind::Exited, int(0xC0000005u)};
    crash.ranMs = 40;
    // This code is written as upper-case hex, unlike exit=0 in the short run, and 40 ms becomes
    // ran=0.040s.
    QTest::newRow("end by an exception")
        << crash
        << QByteArray("end\t2\tC:\\\\show\\\\crash.exe\tdirect\t77\texit=0xC0000005 ran=0.040s");
    RunEvent setAside = makeEvent(RunEvent::Type::SetAside, 4, QStringLiteral("/opt/crash.exe"));
    setAside.reason = QStringLiteral("failed within 2 s of its start 3 times in a row");
    QTest::newRow("set aside")
        << setAside
        << QByteArray(
               "set-aside\t4\t/opt/crash.exe\t\t\tfailed within 2 s of its start 3 times in a row");

    RunEvent pass = makeEvent(RunEvent::Type::NewPass);
    pass.pass = 3;
    // A pass has no entry, path, route or pid, so four empty columns come before pass=3.
    QTest::newRow("new pass") << pass << QByteArray("pass\t\t\t\t\tpass=3");

    // A file name never drives the terminal that shows the log.
    RunEvent escape = makeEvent(RunEvent::Type::Launch, 0, QStringLiteral("/srv/\x1b]0;x\x07.mp4"));
    escape.route = LaunchRoute::Shell;
    QTest::newRow("control characters in a path")
        << escape << QByteArray("launch\t0\t/srv/\\u001b]0;x\\u0007.mp4\tshell\t\t");

    RunEvent backdrop = makeEvent(RunEvent::Type::Backdrop, -1, QStringLiteral("/srv/pic.fifo"));
    backdrop.reason = QStringLiteral("not a regular file but a FIFO");
    QTest::newRow("backdrop's picture")
        << backdrop << QByteArray("backdrop\t\t/srv/pic.fifo\t\t\tnot a regular file but a FIFO");
}

void TestRunLog::lineKeepsItsColumns()
{
    QFETCH(RunEvent, event);
    QFETCH(QByteArray, columns);
    const QByteArray line = RunLog::line(event);
    QCOMPARE(withoutTime(line), columns);
    const QByteArray time = line.left(line.indexOf('\t'));
    // Local time with milliseconds and its UTC offset, such as a date, T, hh:mm:ss.mmm and +hh:mm.
    QVERIFY2(QRegularExpression(
                 QStringLiteral(R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}[+-]\d\d:\d\d$)"))
                 .match(QString::fromLatin1(time))
                 .hasMatch(),
             time.constData());
}

void TestRunLog::shortRunIsLogged()
{
    const QString good = m_dir.filePath(QStringLiteral("good.exe"));
    writeTestScript(good, "exit 0\n");
    const QString missing = m_dir.filePath(QStringLiteral("missing.exe"));
    // None of these folders exist yet; the log must create them before its first line.
    const QString path = m_dir.filePath(QStringLiteral("state/Pelmora/Lantora/run.log"));

    RunLog log(path, 10 * 1024 * 1024);
    RunFlags flags;
    flags.runEnabled = true;
    RecordedMessages messages;
    ItemLauncher launcher(flags, messages, 10);
    FakeEntryList list;
    list.entries = {{good, true}, {missing, true}};
    RunSequence run(list, launcher, flags);
    launcher.setObserver(&log);
    run.setObserver(&log);

    run.start();
    QVERIFY(QTest::qWaitFor([&run] { return !run.isRunning(); }, 10000));

    const QList<QByteArray> lines = logLines(path);
    // Launch and end of the good program, then the failure of the missing one.
    QCOMPARE(lines.size(), 3);
    const QList<QByteArray> launch = lines[0].split('\t');
    QCOMPARE(launch.mid(1, 4), (QByteArrayList{"launch", "0", good.toUtf8(), "direct"}));
    // Column 5 is the pid, which the end line must repeat.
    QVERIFY(launch[5].toLongLong() > 0);
    const QList<QByteArray> end = lines[1].split('\t');
    QCOMPARE(end.mid(1, 5), (QByteArrayList{"end", "0", good.toUtf8(), "direct", launch[5]}));
    QVERIFY2(end[6].startsWith("exit=0 ran="), end[6].constData());
    QCOMPARE(withoutTime(lines[2]),
             "failure\t1\t" + missing.toUtf8() + "\tdirect\t\tNo such file or directory");
}

void TestRunLog::fullLogIsMovedAside()
{
    const QString path = m_dir.filePath(QStringLiteral("capped.log"));
    const qint64 fileCap = 1000;
    const auto pass = [](int number) {
        RunEvent event = makeEvent(RunEvent::Type::NewPass);
        event.pass = number;
        return event;
    };
    // Counted with its newline. Starting at 100 keeps every number three digits long while fewer
    // than 900 lines are written, so every line has this size.
    const qint64 lineSize = RunLog::line(pass(100)).size() + 1;
    const int linesPerFile = int(fileCap / lineSize);
    // Enough for every file and three more: the oldest three go.
    const int lines = linesPerFile * (RunLog::OlderFileCount + 4);

    // The total cap is split so that each of the OlderFileCount + 1 files gets fileCap bytes.
    RunLog log(path, fileCap * (RunLog::OlderFileCount + 1));
    for (int i = 100; i < 100 + lines; ++i)
        log.runEvent(pass(i));

    // Newest first: the log, then run.log.1 … run.log.9, each full, none
    // beyond; they hold the latest lines without a gap.
    QStringList files{path};
    for (int number = 1; number <= RunLog::OlderFileCount; ++number)
        files << path + QLatin1Char('.') + QString::number(number);
    QVERIFY(!QFile::exists(path + QLatin1Char('.') + QString::number(RunLog::OlderFileCount + 1)));
    QList<QByteArray> kept;
    // Oldest file first, so kept ends up in the order the lines were written.
    for (auto file = files.crbegin(); file != files.crend(); ++file) {
        QVERIFY(QFileInfo(*file).size() <= fileCap);
        if (*file != path)
            QCOMPARE(logLines(*file).size(), linesPerFile);
        kept << logLines(*file);
    }
    QCOMPARE(kept.size(), linesPerFile * (RunLog::OlderFileCount + 1));
    // The kept lines must be the last kept.size() numbers in order: the first is 100 + lines −
    // kept.size().
    for (int i = 0; i < kept.size(); ++i)
        QCOMPARE(withoutTime(kept[i]),
                 "pass\t\t\t\t\tpass=" + QByteArray::number(100 + lines - kept.size() + i));
}

void TestRunLog::unusableLogWarnsOnceAndTheRunGoesOn_data()
{
    QTest::addColumn<QString>("inPlace");
    QTest::addColumn<QString>("reason");
    QTest::newRow("a file in its folder's place") << "file for folder"
                                                  << "Not a directory";
    QTest::newRow("a folder") << "folder"
                              << "Is a directory";
    // Nobody reads the FIFO: an open that waited for a reader would wait for ever.
    QTest::newRow("a FIFO") << "fifo"
                            << "not a regular file but a FIFO";
    QTest::newRow("a device") << "device"
                              << "not a regular file but a device";
}

void TestRunLog::unusableLogWarnsOnceAndTheRunGoesOn()
{
    QFETCH(QString, inPlace);
    QFETCH(QString, reason);
    // A directory for each row, so the odd file one row leaves cannot affect the next.
    const QTemporaryDir dir;
    QString path = dir.filePath(QStringLiteral("run.log"));
    if (inPlace == QLatin1String("file for folder")) {
        // A plain file named state stands where the folder should be, so opening state/run.log
        // fails with ENOTDIR.
        writeTestFile(dir.filePath(QStringLiteral("state")), {});
        path = dir.filePath(QStringLiteral("state/run.log"));
    } else if (inPlace == QLatin1String("folder")) {
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("run.log")));
    } else if (inPlace == QLatin1String("fifo")) {
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    } else {
        // A symbolic link to /dev/null, so the log's path resolves to a device.
        QVERIFY(QFile::link(QStringLiteral("/dev/null"), path));
    }
    RunLog log(path, 10 * 1024 * 1024);

    // Expected exactly once, on the first event.
    QTest::ignoreMessage(
        QtWarningMsg,
        qPrintable(
            QStringLiteral("Lantora: the run log %1 cannot be written: %2").arg(path, reason)));
    log.runEvent(makeEvent(RunEvent::Type::Quit));
    // From here on, any further warning about the run log fails the test, so the second event must
    // stay silent.
    QTest::failOnWarning(QRegularExpression(QStringLiteral("run log")));
    log.runEvent(makeEvent(RunEvent::Type::Quit));
}

// A full disk (here the file-size limit) cuts no line in two: a line goes in
// whole or not at all, and a line that a crash left unfinished is ended before
// the next one begins.
void TestRunLog::fullDiskLeavesWholeLines()
{
    if (!FileSizeLimit::IsAvailable)
        QSKIP("this system cannot limit the size of a file");
    const QString path = m_dir.filePath(QStringLiteral("full.log"));
    // 3000 bytes with no closing newline, like a line cut off part way.
    const QByteArray unfinished = QByteArray(3000, 'x') + "\tcut off by a power cut";
    writeTestFile(path, unfinished);
    const RunEvent event = makeEvent(RunEvent::Type::Stop, 1, QStringLiteral("/srv/show.mp4"));
    const qint64 limit = 4096;
    // The cap is a hundred times the limit, so moving the log aside never comes into play here.
    RunLog log(path, 100 * limit);

    // Many writes fail under the limit, but this warning is expected only once.
    QTest::ignoreMessage(QtWarningMsg,
                         qPrintable(QStringLiteral("Lantora: the run log %1 cannot be written: "
                                                   "File too large")
                                        .arg(path)));
    {
        // The limit holds only inside this scope; at its end room is made again.
        const FileSizeLimit full(limit);
        for (int i = 0; i < 40; ++i)
            log.runEvent(event);
    }
    const QList<QByteArray> lines = logLines(path);
    QVERIFY(readTestFile(path).endsWith('\n'));
    // The cut-off line comes first and is intact, ended by a newline before any new line.
    QCOMPARE(lines.first(), unfinished);
    QVERIFY(lines.size() > 2);
    // Every line after it is a complete copy of the event's line, so none was cut in two.
    for (const QByteArray &line : lines.mid(1))
        QCOMPARE(withoutTime(line), withoutTime(RunLog::line(event)));
    // The next line after room is made again.
    log.runEvent(event);
    QCOMPARE(logLines(path).size(), lines.size() + 1);
}

QTEST_GUILESS_MAIN(TestRunLog)
#include "tst_run_log.moc"
