#include "platform/LaunchSession_linux.h"
#include "platform/ProcessRunner.h"
#include "platform/ProcessWatch.h"

#include "TestFiles.h"

#include <QDir>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

namespace {
constexpr int EndTimeoutMs = 20000;

ProcessExit exited(int code)
{
    return {ProcessExit::Kind::Exited, code};
}

bool processExists(pid_t pid)
{
    // A zombie keeps its /proc entry until it is reaped.
    return QFile::exists(QStringLiteral("/proc/%1").arg(pid));
}
} // namespace

class TestProcess : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void watchReportsTheRealExit_data();
    void watchReportsTheRealExit();
    void watchOfProcessAlreadyEnded();
    void watchOfProcessNotOurs();
    void destroyedWatchLeavesNoZombie();
    void runnerWaitsAndRefusesASecondRun();
    void launchLastsUntilNothingOfItRuns_data();
    void launchLastsUntilNothingOfItRuns();
    void launchProcessesAreItsSession();
    void runnerChildStartsClean();
    void runnerRefusesWhatCannotRun_data();
    void runnerRefusesWhatCannotRun();

private:
    QString script(const QString &name, const QByteArray &body);

    QTemporaryDir m_dir;
};

// A body that names its interpreter keeps it; any other runs in sh.
QString TestProcess::script(const QString &name, const QByteArray &body)
{
    const QString path = m_dir.filePath(name);
    if (body.startsWith("#!"))
        writeTestFile(path, body, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    else
        writeTestScript(path, body);
    return path;
}

void TestProcess::watchReportsTheRealExit_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<ProcessExit>("exit");
    // The system keeps 8 bits of an exit status: 259 arrives as 3. What matters
    // is that the end is seen at all, whatever the code.
    QTest::newRow("exit 259 after half a second")
        << QByteArray("sleep 0.5\nexit 259\n") << exited(259 % 256);
    QTest::newRow("exit 0") << QByteArray("exit 0\n") << exited(0);
    QTest::newRow("exit 137 is no signal") << QByteArray("exit 137\n") << exited(137);
    QTest::newRow("killed") << QByteArray("kill -KILL $$\n")
                            << ProcessExit{ProcessExit::Kind::Signalled, SIGKILL};
}

void TestProcess::watchReportsTheRealExit()
{
    QFETCH(QByteArray, body);
    QFETCH(ProcessExit, exit);
    const pid_t pid = spawnInOwnSession(script(QStringLiteral("exit.sh"), body)).pid;
    ProcessWatch watch(pid);
    QSignalSpy ended(&watch, &ProcessWatch::ended);
    QCOMPARE(watch.pid(), pid);

    QTRY_COMPARE_WITH_TIMEOUT(ended.count(), 1, EndTimeoutMs);
    QCOMPARE(ended.at(0).at(0).value<ProcessExit>(), exit);
    QCOMPARE(watch.exit(), std::optional(exit));
    QVERIFY(!processExists(pid)); // reaped
    QTest::qWait(300);
    QCOMPARE(ended.count(), 1);
}

void TestProcess::watchOfProcessAlreadyEnded()
{
    const pid_t pid = spawnInOwnSession(script(QStringLiteral("quick.sh"), "exit 7\n")).pid;
    siginfo_t info{};
    QCOMPARE(waitid(P_PID, id_t(pid), &info, WEXITED | WNOWAIT), 0); // a zombie now

    ProcessWatch watch(pid);
    QSignalSpy ended(&watch, &ProcessWatch::ended);
    QCOMPARE(ended.count(), 0); // never from inside the constructor
    QTRY_COMPARE_WITH_TIMEOUT(ended.count(), 1, EndTimeoutMs);
    QCOMPARE(ended.at(0).at(0).value<ProcessExit>(), exited(7));
    QVERIFY(!processExists(pid));
}

void TestProcess::watchOfProcessNotOurs()
{
    // Reaped behind the watch's back: it cannot know the code, but still ends.
    const pid_t pid = spawnInOwnSession(script(QStringLiteral("gone.sh"), "exit 0\n")).pid;
    QCOMPARE(waitpid(pid, nullptr, 0), pid);

    ProcessWatch watch(pid);
    QSignalSpy ended(&watch, &ProcessWatch::ended);
    QTRY_COMPARE_WITH_TIMEOUT(ended.count(), 1, EndTimeoutMs);
    QCOMPARE(ended.at(0).at(0).value<ProcessExit>(), ProcessExit{});
}

void TestProcess::destroyedWatchLeavesNoZombie()
{
    const pid_t pid = spawnInOwnSession(script(QStringLiteral("long.sh"), "sleep 0.5\n")).pid;
    delete new ProcessWatch(pid);
    QTRY_VERIFY_WITH_TIMEOUT(!processExists(pid), EndTimeoutMs);
}

void TestProcess::runnerWaitsAndRefusesASecondRun()
{
    const QString marker = m_dir.filePath(QStringLiteral("second-ran"));
    const QString first = script(QStringLiteral("first.sh"), "sleep 0.5\nexit 259\n");
    const QString second = script(QStringLiteral("second.sh"), "touch '" + marker.toUtf8() + "'\n");

    ProcessRunner runner;
    QCOMPARE(runner.state(), ProcessRunner::State::Ready);
    QList<ProcessRunner::State> statesAtEnd;
    connect(&runner, &ProcessRunner::terminated, this, [&] { statesAtEnd.append(runner.state()); });
    QSignalSpy terminated(&runner, &ProcessRunner::terminated);

    QVERIFY(runner.run(first).started());
    QCOMPARE(runner.state(), ProcessRunner::State::Waiting);
    const ProcessStart refused = runner.run(second);
    QVERIFY(!refused.started());
    QCOMPARE(refused.error, QStringLiteral("the previous program is still running"));
    QCOMPARE(runner.state(), ProcessRunner::State::Waiting);

    QTRY_COMPARE_WITH_TIMEOUT(terminated.count(), 1, EndTimeoutMs);
    QCOMPARE(terminated.at(0).at(0).value<ProcessExit>(), exited(259 % 256));
    QCOMPARE(statesAtEnd, QList<ProcessRunner::State>{ProcessRunner::State::Ready});
    QVERIFY(!QFile::exists(marker));

    // Ready again: the next program runs.
    QVERIFY(runner.run(second).started());
    QTRY_COMPARE_WITH_TIMEOUT(terminated.count(), 2, EndTimeoutMs);
    QVERIFY(QFile::exists(marker));
}

void TestProcess::launchLastsUntilNothingOfItRuns_data()
{
    QTest::addColumn<QByteArray>("body"); // %1: the marker its last process leaves
    QTest::addColumn<ProcessExit>("exit");
    QTest::newRow("launcher that hands over to a background program and exits")
        << QByteArray("{ sleep 0.5; touch '%1'; } &\nexit 4\n") << exited(4);
    // The hand-over goes through a process that exits at once: the program
    // is an orphan by the time it ends.
    QTest::newRow("program started through an intermediate that exits")
        << QByteArray("( { sleep 0.5; touch '%1'; } & )\nexit 0\n") << exited(0);
    // Job control puts the program in a process group of its own.
    QTest::newRow("program in a process group of its own")
        << QByteArray("#!/bin/bash\nset -m\n{ sleep 0.5; touch '%1'; } &\nexit 0\n") << exited(0);
}

// The launch is over once its last process has ended, and is told with the
// launched program's own exit.
void TestProcess::launchLastsUntilNothingOfItRuns()
{
    QFETCH(QByteArray, body);
    QFETCH(ProcessExit, exit);
    const QString marker = m_dir.filePath(QStringLiteral("handed-over-ran"));
    QFile::remove(marker);
    ProcessRunner runner;
    QSignalSpy terminated(&runner, &ProcessRunner::terminated);
    bool ranToTheEnd = false;
    connect(&runner, &ProcessRunner::terminated, this,
            [&] { ranToTheEnd = QFile::exists(marker); });
    QVERIFY(runner
                .run(script(QStringLiteral("hands-over.sh"),
                            QString::fromUtf8(body).arg(marker).toUtf8()))
                .started());
    QTRY_COMPARE_WITH_TIMEOUT(terminated.count(), 1, EndTimeoutMs);
    QVERIFY(ranToTheEnd);
    QCOMPARE(terminated.at(0).at(0).value<ProcessExit>(), exit);
    QCOMPARE(runner.state(), ProcessRunner::State::Ready);
}

// Followed down from the program and from the orphans we adopted, the launch
// is exactly what a look at every process of the machine finds: its
// children, its orphans, its other process groups, but not what left it.
void TestProcess::launchProcessesAreItsSession()
{
    const QString ready = m_dir.filePath(QStringLiteral("family-ready"));
    const QString away = m_dir.filePath(QStringLiteral("away.pid"));
    const QString pidFile = m_dir.filePath(QStringLiteral("family.pid"));
    const QByteArray body = "#!/bin/bash\n"
                            "setsid sh -c 'echo $$ > \"$0\"; exec sleep 60' '" +
                            away.toUtf8() +
                            "' &\n"                // one that leaves
                            "( sleep 60 & )\n"     // an orphan
                            "set -m\nsleep 60 &\n" // a child in a group of its own
                            "touch '" +
                            ready.toUtf8() +
                            "'\n"
                            "exec sleep 60\n";
    const pid_t pid = spawnInOwnSession(script(QStringLiteral("family.sh"), body)).pid;
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(ready) && readTestFile(away).trimmed().toInt() > 0,
                             EndTimeoutMs);
    const pid_t left = readTestFile(away).trimmed().toInt();
    QTRY_COMPARE_WITH_TIMEOUT(getsid(left), left, EndTimeoutMs);
    const auto cleanup = qScopeGuard([&] {
        ::kill(left, SIGKILL);
        signalGroups(scanSession(pid).value_or(ProcessSet{}).groups, SIGKILL);
    });

    const std::optional<ProcessSet> followed = launchProcesses(pid);
    const std::optional<ProcessSet> reference = scanSession(pid);
    QVERIFY(followed && reference);
    QCOMPARE(QSet<qint64>(followed->processes.cbegin(), followed->processes.cend()),
             QSet<qint64>(reference->processes.cbegin(), reference->processes.cend()));
    QCOMPARE(followed->processes.size(), 3);
    QCOMPARE(followed->groups, reference->groups);
    QVERIFY(followed->groups.size() >= 2);
    QVERIFY(!followed->processes.contains(left));
}

void TestProcess::runnerChildStartsClean()
{
    // Whatever our own signal state, the program gets the default one, our
    // environment and folder, no arguments, and a session of its own.
    const QString report = m_dir.filePath(QStringLiteral("report"));
    // The status is read by the shell's own built-ins: while it starts a command
    // the shell blocks every signal for a moment, which a child reading it could see.
    script(QStringLiteral("report.sh"),
           "sleep 0.5\n"
           "{ echo \"$#|$PWD|$LANTORA_TEST_MARK\"\n"
           "  while read -r line; do\n"
           "    case $line in SigBlk:*|SigIgn:*) echo \"$line\" ;; esac\n"
           "  done < /proc/$$/status; } > '" +
               report.toUtf8() + "'\n");
    qputenv("LANTORA_TEST_MARK", "inherited");
    const QString oldFolder = QDir::currentPath();
    QVERIFY(QDir::setCurrent(m_dir.path()));
    sigset_t blocked, previous;
    sigemptyset(&blocked);
    sigaddset(&blocked, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &blocked, &previous);
    auto *previousUsr1 = signal(SIGUSR1, SIG_IGN);

    ProcessRunner runner;
    QSignalSpy terminated(&runner, &ProcessRunner::terminated);
    const pid_t pid = runner.run(QStringLiteral("report.sh")).pid; // relative to the current folder
    const pid_t session = getsid(pid);

    signal(SIGUSR1, previousUsr1);
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    QDir::setCurrent(oldFolder);
    qunsetenv("LANTORA_TEST_MARK");

    QCOMPARE(session, pid);
    QVERIFY(session != getsid(0));
    QTRY_COMPARE_WITH_TIMEOUT(terminated.count(), 1, EndTimeoutMs);
    const QList<QByteArray> lines = readTestFile(report).split('\n');
    QCOMPARE(lines.size(), 4);
    QCOMPARE(QString::fromUtf8(lines[0]), QStringLiteral("0|%1|inherited").arg(m_dir.path()));
    // Standard signals only: the C library keeps its own two internal ones ignored.
    constexpr quint64 StandardSignals = 0x7fffffff; // signals 1 to 31
    for (const QByteArray &line : {lines[1], lines[2]})
        QCOMPARE(line.mid(line.indexOf('\t') + 1).toULongLong(nullptr, 16) & StandardSignals, 0u);
}

void TestProcess::runnerRefusesWhatCannotRun_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<int>("permissions");
    QTest::addColumn<QString>("reason");
    const int readWrite = int(QFile::ReadOwner | QFile::WriteOwner);
    const int executable = readWrite | int(QFile::ExeOwner);
    QTest::newRow("missing file") << "missing.exe" << QByteArray() << -1
                                  << "No such file or directory";
    QTest::newRow("no execute permission")
        << "plain.sh" << QByteArray("#!/bin/sh\n") << readWrite << "Permission denied";
    QTest::newRow("folder") << "folder.exe" << QByteArray() << 0 << "Permission denied";
    QTest::newRow("no interpreter line")
        << "bare.exe" << QByteArray("echo hi\n") << executable << "Exec format error";
    QTest::newRow("path too long") << QString(300, u'n') + QStringLiteral(".exe") << QByteArray()
                                   << -1 << "File name too long";
    QTest::newRow("empty path") << "" << QByteArray() << -1 << "No such file or directory";
}

void TestProcess::runnerRefusesWhatCannotRun()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, content);
    QFETCH(int, permissions);
    QFETCH(QString, reason);
    const QString path = name.isEmpty() ? QString() : m_dir.filePath(name);
    if (permissions == 0)
        QVERIFY(QDir().mkpath(path));
    else if (permissions > 0)
        writeTestFile(path, content, QFile::Permissions(permissions));

    ProcessRunner runner;
    QSignalSpy terminated(&runner, &ProcessRunner::terminated);
    const ProcessStart start = runner.run(path);
    QVERIFY(!start.started());
    QCOMPARE(start.error, reason);
    QCOMPARE(runner.state(), ProcessRunner::State::Ready);
    QTest::qWait(100);
    QCOMPARE(terminated.count(), 0);
}

QTEST_GUILESS_MAIN(TestProcess)
#include "tst_process.moc"
