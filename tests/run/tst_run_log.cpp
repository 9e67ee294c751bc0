#include "FakeRunParts.h"
#include "run/ItemLauncher.h"
#include "run/RunFlags.h"
#include "run/RunLog.h"
#include "run/RunSequence.h"
#include "run/UserMessages.h"
#include "TestFiles.h"

#include <QDir>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

namespace {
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
    return line.mid(line.indexOf('\t') + 1);
}

QList<QByteArray> logLines(const QString &path)
{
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
    void lineKeepsItsColumns_data();
    void lineKeepsItsColumns();
    void shortRunIsLogged();
    void fullLogIsMovedAside();
    void unwritableLogWarnsOnceAndTheRunGoesOn();

private:
    QTemporaryDir m_dir;
};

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

    RunEvent pass = makeEvent(RunEvent::Type::NewPass);
    pass.pass = 3;
    QTest::newRow("new pass") << pass << QByteArray("pass\t\t\t\t\tpass=3");
}

void TestRunLog::lineKeepsItsColumns()
{
    QFETCH(RunEvent, event);
    QFETCH(QByteArray, columns);
    const QByteArray line = RunLog::line(event);
    QCOMPARE(withoutTime(line), columns);
    const QByteArray time = line.left(line.indexOf('\t'));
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
    const QString path = m_dir.filePath(QStringLiteral("state/Pelmora/Lantora/run.log"));

    RunLog log(path);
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
    QCOMPARE(lines.size(), 3);
    const QList<QByteArray> launch = lines[0].split('\t');
    QCOMPARE(launch.mid(1, 4), (QByteArrayList{"launch", "0", good.toUtf8(), "direct"}));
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
    const QString previous = path + QStringLiteral(".1");
    writeTestFile(previous, "an older log\n");
    const qint64 cap = 1000;
    const qint64 lineSize = RunLog::line(makeEvent(RunEvent::Type::Quit)).size() + 1;
    const int lines = int(cap / lineSize) + 5;

    RunLog log(path, cap);
    for (int i = 0; i < lines; ++i)
        log.runEvent(makeEvent(RunEvent::Type::Quit));

    // The full file went aside whole, in place of the older one; nothing was lost.
    const QList<QByteArray> aside = logLines(previous);
    QCOMPARE(aside.size(), int(cap / lineSize));
    QVERIFY(!readTestFile(previous).contains("older"));
    QCOMPARE(logLines(path).size(), lines - aside.size());
    QVERIFY(QFileInfo(path).size() <= cap);
}

void TestRunLog::unwritableLogWarnsOnceAndTheRunGoesOn()
{
    const QString file = m_dir.filePath(QStringLiteral("a-file"));
    writeTestFile(file, {});
    RunLog log(file + QStringLiteral("/run.log"));

    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression(QStringLiteral("run log .* cannot be written")));
    log.runEvent(makeEvent(RunEvent::Type::Quit));
    QTest::failOnWarning(QRegularExpression(QStringLiteral("run log")));
    log.runEvent(makeEvent(RunEvent::Type::Quit));
}

QTEST_GUILESS_MAIN(TestRunLog)
#include "tst_run_log.moc"
