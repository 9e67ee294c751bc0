#include "ProgramProcess.h"
#include "SessionProcesses.h"
#include "TestFiles.h"

#include <QDir>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {
// One field of the run log's lines: time, event, entry, path, route, pid, detail.
enum LogField
{
    Event = 1,
    Entry = 2,
    Pid = 5,
    Detail = 6
};

// The program, or what it handed over to in its session.
bool launchRuns(qint64 pid)
{
    return !sessionProcesses(pid).isEmpty();
}

bool isAlive(qint64 pid)
{
    const QByteArray stat = readTestFile(QStringLiteral("/proc/%1/stat").arg(pid));
    const qsizetype state = stat.lastIndexOf(')') + 2;
    return state > 1 && state < stat.size() && stat.at(state) != 'Z';
}
} // namespace

// The watcher (lantora --watch) with the real program and real entries on the
// test X server: kills, hangs, crash loops and a quit.
class TestWatch : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void killedLantoraComesBackWithItsEntry_data();
    void killedLantoraComesBackWithItsEntry();
    void hungLantoraIsEndedAndRestarted();
    void crashLoopBacksOff();
    void quitEndsTheWatcher_data();
    void quitEndsTheWatcher();
    void serviceManagerHearsReadinessAndWatchdog();

private:
    // Three looping entries, each noting "<entry> <pid>" in `started` and then
    // running `body`; the settings add `moreSettings`.
    void prepareShow(const QByteArray &body, const QByteArray &moreSettings);
    void startWatcher();
    // The pid of the Lantora the watcher started last; 0 before any.
    qint64 lantoraPid() const;
    QList<QStringList> runLog() const;
    // The run log's lines of `event` for `entry`, from line `from` on.
    QList<QStringList> events(const QString &event, int entry, int from = 0) const;
    QByteArray status();
    QString statePath(const QString &name) const
    {
        return m_home->filePath(QStringLiteral("state/Pelmora/Lantora/") + name);
    }
    // How often each entry's program was started, by its pid.
    QList<qint64> startedPids(int entry) const;

    std::unique_ptr<QTemporaryDir> m_home;
    QProcessEnvironment m_env;
    QProcess m_watcher;
};

void TestWatch::init()
{
    m_home = std::make_unique<QTemporaryDir>();
    m_env = programEnvironment(*m_home);
    // Lantora's window on the test X server, as at a desk.
    m_env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
}

void TestWatch::cleanup()
{
    if (m_watcher.state() != QProcess::NotRunning) {
        m_watcher.terminate();
        QVERIFY(m_watcher.waitForFinished(10000));
    }
    QProcess quit;
    quit.setProcessEnvironment(m_env);
    quit.start(QStringLiteral(LANTORA_BINARY), {QStringLiteral("--quit")});
    quit.waitForFinished(30000);
    for (int entry = 0; entry < 3; ++entry) {
        // Each program leads a process group of its own, with what it left behind.
        for (qint64 pid : startedPids(entry))
            ::kill(-pid_t(pid), SIGKILL);
    }
}

void TestWatch::prepareShow(const QByteArray &body, const QByteArray &moreSettings)
{
    const QString folder = m_home->filePath(QStringLiteral("config/Pelmora/Lantora"));
    QVERIFY(QDir().mkpath(folder));
    QByteArray ini = "[WBCondition]\r\nLoop=1\r\nUnattended=1\r\n" + moreSettings + "ItemNum=3\r\n";
    QByteArray list = "\xEF\xBB\xBF";
    for (int i = 0; i < 3; ++i) {
        const QString entry = m_home->filePath(QStringLiteral("entry%1.exe").arg(i));
        writeTestScript(entry, "echo \"" + QByteArray::number(i) + " $$\" >> '" +
                                   m_home->filePath(QStringLiteral("started")).toUtf8() + "'\n" +
                                   body + "\n");
        ini += "PrgPath" + QByteArray::number(i) + "=1\r\n";
        list += entry.toUtf8() + "\r\n";
    }
    writeTestFile(folder + QStringLiteral("/lantora.ini"), ini);
    writeTestFile(folder + QStringLiteral("/$Demo_List.Txt"), list);
}

void TestWatch::startWatcher()
{
    QVERIFY(startProgram(m_watcher, m_env, {QStringLiteral("--watch")}));
}

qint64 TestWatch::lantoraPid() const
{
    static const QRegularExpression started(QStringLiteral("\t(?:re)?start\tpid=(\\d+)"));
    qint64 pid = 0;
    for (const QString &line :
         QString::fromUtf8(readTestFile(statePath(QStringLiteral("watch.log"))))
             .split(QLatin1Char('\n'))) {
        if (const QRegularExpressionMatch match = started.match(line); match.hasMatch())
            pid = match.captured(1).toLongLong();
    }
    return pid;
}

QList<QStringList> TestWatch::runLog() const
{
    QList<QStringList> lines;
    for (const QString &line :
         QString::fromUtf8(readTestFile(statePath(QStringLiteral("run.log")))).split('\n')) {
        if (!line.isEmpty())
            lines << line.split(QLatin1Char('\t'));
    }
    return lines;
}

QList<QStringList> TestWatch::events(const QString &event, int entry, int from) const
{
    QList<QStringList> found;
    const QList<QStringList> lines = runLog();
    for (qsizetype i = from; i < lines.size(); ++i) {
        if (lines.at(i).value(Event) == event && lines.at(i).value(Entry) == QString::number(entry))
            found << lines.at(i);
    }
    return found;
}

QByteArray TestWatch::status()
{
    QProcess command;
    command.setProcessEnvironment(m_env);
    command.start(QStringLiteral(LANTORA_BINARY), {QStringLiteral("--status")});
    command.waitForFinished(20000);
    return command.readAllStandardOutput().trimmed();
}

QList<qint64> TestWatch::startedPids(int entry) const
{
    QList<qint64> pids;
    for (const QByteArray &line :
         readTestFile(m_home->filePath(QStringLiteral("started"))).split('\n')) {
        if (line.startsWith(QByteArray::number(entry) + ' '))
            pids << line.mid(2).toLongLong();
    }
    return pids;
}

void TestWatch::killedLantoraComesBackWithItsEntry_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QByteArray>("settings");
    // Which entry runs when Lantora is killed, and how long after its launch.
    QTest::addColumn<int>("entry");
    QTest::addColumn<int>("killAfterMs");
    // What ends the adopted entry: "end" by itself, "skip" by --skip, "limit".
    QTest::addColumn<QString>("endedBy");

    QTest::newRow("during a wait; Skip ends the adopted entry")
        << QByteArray("exec sleep 30") << QByteArray() << 0 << 1500 << QStringLiteral("skip");
    // The entry's program hands over to what it started in the background and ends.
    QTest::newRow("of a launcher that handed over; Skip ends what it left")
        << QByteArray("sleep 30 &") << QByteArray() << 0 << 1500 << QStringLiteral("skip");
    QTest::newRow("during a launch; it ends by itself")
        << QByteArray("exec sleep 6") << QByteArray() << 1 << 0 << QStringLiteral("end");
    // The limit's close has sent SIGTERM, which the entry ignores, and waits
    // out its grace period before the kill.
    QTest::newRow("during a close step; the limit ends it")
        << QByteArray("trap '' TERM\nexec sleep 30")
        << QByteArray("CloseGrace=4\r\nPrgTime0=2\r\nPrgTime1=2\r\nPrgTime2=2\r\n") << 1 << 3000
        << QStringLiteral("limit");
}

void TestWatch::killedLantoraComesBackWithItsEntry()
{
    QFETCH(QByteArray, body);
    QFETCH(QByteArray, settings);
    QFETCH(int, entry);
    QFETCH(int, killAfterMs);
    QFETCH(QString, endedBy);
    prepareShow(body, settings);
    startWatcher();

    QTRY_VERIFY_WITH_TIMEOUT(!events(QStringLiteral("launch"), entry).isEmpty(), 30000);
    QTest::qWait(killAfterMs);
    const qint64 killed = lantoraPid();
    QVERIFY(killed > 0);
    QCOMPARE(::kill(pid_t(killed), SIGKILL), 0);
    const int linesBefore = int(runLog().size());
    const qint64 entryPid =
        events(QStringLiteral("launch"), entry).constFirst().value(Pid).toLongLong();

    // Back, under the watcher, with the entry that ran.
    QTRY_VERIFY_WITH_TIMEOUT(status().contains(" restarts=1 last-restart="), 15000);
    QVERIFY(lantoraPid() != killed);
    // A failure shows what the run log says.
    const auto showLog = qScopeGuard([this] {
        if (QTest::currentTestFailed())
            qInfo("run log:\n%s", readTestFile(statePath(QStringLiteral("run.log"))).constData());
    });
    QTRY_VERIFY_WITH_TIMEOUT(!events(QStringLiteral("adopt"), entry, linesBefore).isEmpty(), 10000);
    QCOMPARE(events(QStringLiteral("adopt"), entry, linesBefore).constFirst().value(Pid),
             QString::number(entryPid));
    // The restart neither killed it nor started it a second time.
    QVERIFY(launchRuns(entryPid));
    QCOMPARE(startedPids(entry), QList<qint64>{entryPid});
    QVERIFY(status().contains(" entry=" + QByteArray::number(entry) + " "));

    if (endedBy == QLatin1String("skip")) {
        QProcess skip;
        skip.setProcessEnvironment(m_env);
        skip.start(QStringLiteral(LANTORA_BINARY), {QStringLiteral("--skip")});
        QVERIFY(skip.waitForFinished(20000));
        QCOMPARE(skip.exitCode(), 0);
    }
    // The adopted entry ends as one of this Lantora's own would, and the show goes on.
    QTRY_VERIFY_WITH_TIMEOUT(!events(QStringLiteral("launch"), entry + 1, linesBefore).isEmpty(),
                             30000);
    QVERIFY(!launchRuns(entryPid));
    QCOMPARE(events(endedBy, entry, linesBefore).size(), 1);
    if (endedBy == QLatin1String("limit"))
        QCOMPARE(events(endedBy, entry, linesBefore).constFirst().value(Detail),
                 QStringLiteral("killed"));
    QCOMPARE(startedPids(entry), QList<qint64>{entryPid});
}

void TestWatch::hungLantoraIsEndedAndRestarted()
{
    prepareShow("exec sleep 30", "WatchTimeout=3\r\nCloseGrace=1\r\n");
    startWatcher();
    QTRY_VERIFY_WITH_TIMEOUT(!events(QStringLiteral("launch"), 0).isEmpty(), 30000);
    QTRY_VERIFY_WITH_TIMEOUT(status().contains(" restarts=0"), 10000);
    const qint64 hung = lantoraPid();
    const qint64 entryPid = startedPids(0).value(0);
    QCOMPARE(::kill(pid_t(hung), SIGSTOP), 0);

    QTRY_VERIFY_WITH_TIMEOUT(lantoraPid() != hung, 20000);
    QVERIFY(!isAlive(hung));
    const QByteArray watchLog = readTestFile(statePath(QStringLiteral("watch.log")));
    QVERIFY2(watchLog.contains("\tunanswering\tno answer for "), watchLog.constData());
    QTRY_VERIFY_WITH_TIMEOUT(status().contains(" restarts=1 "), 15000);
    // The entry that ran goes on under the new Lantora.
    QTRY_VERIFY_WITH_TIMEOUT(!events(QStringLiteral("adopt"), 0).isEmpty(), 10000);
    QVERIFY(isAlive(entryPid));
    QCOMPARE(startedPids(0), QList<qint64>{entryPid});
}

void TestWatch::crashLoopBacksOff()
{
    prepareShow("exec sleep 30", {});
    // Lantora cannot start on a platform that does not exist: it dies at once,
    // every time; the watcher needs no display and lives on.
    m_env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("no-such-platform"));
    startWatcher();
    const auto lines = [this](const QByteArray &event) {
        return readTestFile(statePath(QStringLiteral("watch.log"))).count("\t" + event + "\t");
    };
    QTRY_COMPARE_WITH_TIMEOUT(lines("back-off"), 1, 30000);
    QCOMPARE(lines("restart"), 3);
    QCOMPARE(lines("gone"), 4);
    // Nothing more for now: the next start is ten minutes away.
    QTest::qWait(3000);
    QCOMPARE(lines("restart"), 3);
    QCOMPARE(m_watcher.state(), QProcess::Running);
}

void TestWatch::quitEndsTheWatcher_data()
{
    QTest::addColumn<bool>("ranBeforeTheWatcher");
    QTest::newRow("the Lantora the watcher started") << false;
    QTest::newRow("a Lantora that ran before the watcher") << true;
}

void TestWatch::quitEndsTheWatcher()
{
    QFETCH(bool, ranBeforeTheWatcher);
    prepareShow("exec sleep 30", {});
    QProcess lantora;
    if (ranBeforeTheWatcher) {
        QVERIFY(startProgram(lantora, m_env, {QStringLiteral("--start")}));
        QTRY_VERIFY_WITH_TIMEOUT(status().startsWith("state=running entry=0 "), 30000);
        startWatcher();
        QTRY_VERIFY_WITH_TIMEOUT(readTestFile(statePath(QStringLiteral("watch.log")))
                                     .contains("\twatch\tLantora runs already"),
                                 10000);
    } else {
        startWatcher();
        QTRY_VERIFY_WITH_TIMEOUT(status().startsWith("state=running entry=0 "), 30000);
    }
    QProcess quit;
    quit.setProcessEnvironment(m_env);
    quit.start(QStringLiteral(LANTORA_BINARY), {QStringLiteral("--quit")});
    QVERIFY(quit.waitForFinished(30000));
    QCOMPARE(quit.exitCode(), 0);
    QVERIFY(m_watcher.waitForFinished(10000));
    QCOMPARE(m_watcher.exitStatus(), QProcess::NormalExit);
    QCOMPARE(m_watcher.exitCode(), 0);
    QVERIFY(readTestFile(statePath(QStringLiteral("watch.log"))).contains("\tquit\t"));
    QCOMPARE(status(), QByteArray("state=not-running"));
    if (ranBeforeTheWatcher)
        QVERIFY(lantora.waitForFinished(10000));
}

void TestWatch::serviceManagerHearsReadinessAndWatchdog()
{
    // The manager's end of the datagram protocol.
    const QByteArray socketPath = QFile::encodeName(m_home->filePath(QStringLiteral("notify")));
    const int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    QVERIFY(fd >= 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, socketPath.constData(), size_t(socketPath.size()));
    QCOMPARE(::bind(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address), 0);

    prepareShow("exec sleep 30", {});
    m_env.insert(QStringLiteral("NOTIFY_SOCKET"), QString::fromUtf8(socketPath));
    m_env.insert(QStringLiteral("WATCHDOG_USEC"), QStringLiteral("500000"));
    QProcess lantora;
    QVERIFY(startProgram(lantora, m_env, {QStringLiteral("--start"), QStringLiteral("--resume")}));
    QByteArrayList heard;
    const auto receive = [&] {
        char buffer[256];
        for (ssize_t size; (size = ::recv(fd, buffer, sizeof buffer, 0)) > 0;)
            heard << QByteArray(buffer, size);
        return heard;
    };
    QTRY_VERIFY_WITH_TIMEOUT(receive().contains("READY=1"), 20000);
    QTRY_VERIFY_WITH_TIMEOUT(receive().count("WATCHDOG=1") >= 2, 5000);
    ::close(fd);
    // Not under the watcher: no restarts to tell.
    QVERIFY(!status().contains("restarts="));
    killProgram(lantora);
}

QTEST_MAIN(TestWatch)
#include "tst_watch.moc"
