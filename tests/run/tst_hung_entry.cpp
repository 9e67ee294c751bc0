#include "FakeRunParts.h"
#include "platform/HangWatch.h"
#include "run/ItemLauncher.h"
#include "run/RunFlags.h"
#include "SessionProcesses.h"
#include "TestFiles.h"
#include "X11Desktop.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <ctime>

using namespace std::chrono_literals;

namespace {
constexpr std::chrono::milliseconds HungAfter = 2s;
// A pause longer than any test waits: a wait that ends under it did not sit one out.
constexpr int LongPauseMs = 60000;

qint64 monotonicMs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * 1000LL + now.tv_nsec / 1000000;
}

// The number of windows the window manager manages; -1 without a display.
qsizetype clientCount()
{
    X11Desktop desktop;
    return desktop.isOpen() ? desktop.clients().size() : -1;
}
} // namespace

// Entries whose window stops answering pings, launched on the test display
// with its window manager as a show launches them.
class TestHungEntry : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void onlyAnEntryThatStopsAnsweringIsEnded_data();
    void onlyAnEntryThatStopsAnsweringIsEnded();

private:
    QTemporaryDir m_dir;
    RunFlags m_flags;
    RecordedMessages m_messages;
    RecordingObserver m_observer;
    ItemLauncher *m_launcher = nullptr;
};

void TestHungEntry::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QVERIFY2(clientCount() >= 0, "needs the test display with its window manager");
}

void TestHungEntry::init()
{
    QTRY_COMPARE_WITH_TIMEOUT(clientCount(), 0, 30000);
    m_flags = RunFlags{};
    m_flags.runEnabled = true;
    m_observer.events.clear();
    m_launcher = new ItemLauncher(m_flags, m_messages, LongPauseMs);
    m_launcher->setObserver(&m_observer);
    m_launcher->setCloseGrace(1s);
    m_launcher->setHungAfter(HungAfter);
}

void TestHungEntry::cleanup()
{
    delete m_launcher;
}

void TestHungEntry::onlyAnEntryThatStopsAnsweringIsEnded_data()
{
    QTest::addColumn<QByteArray>("options");
    QTest::addColumn<bool>("hung");
    QTest::newRow("answers, then stops")
        << QByteArray("--ping --stop-answering-after=1000") << true;
    // Stops taking its events too, but was never asked: not judged.
    QTest::newRow("never takes part in pings")
        << QByteArray("--stop-answering-after=1000") << false;
    QTest::newRow("answers but never draws") << QByteArray("--ping") << false;
}

// A hung entry is ended from the terminate step within HungAfter and one look
// of its last answer, and the wait ends at once, not a pause later. The
// others run until their time limit.
void TestHungEntry::onlyAnEntryThatStopsAnsweringIsEnded()
{
    QFETCH(QByteArray, options);
    QFETCH(bool, hung);
    const QString answers = m_dir.filePath(QStringLiteral("answered"));
    QFile::remove(answers);
    const QString program = m_dir.filePath(QStringLiteral("window.exe"));
    writeTestScript(program, "exec " TEST_WINDOW_PROGRAM " --net-wm-pid --answer-log='" +
                                 answers.toUtf8() + "' " + options + "\n");
    const auto limit = std::chrono::seconds(3 * HungAfter.count() / 1000);

    QElapsedTimer elapsed;
    elapsed.start();
    const std::optional<LaunchOutcome> outcome = launchOutcome(*m_launcher, {1, program, limit});
    const qint64 endedAt = monotonicMs();

    QCOMPARE(outcome, std::optional(LaunchOutcome::EndedByUs));
    QVERIFY2(elapsed.elapsed() < LongPauseMs / 2, qPrintable(QString::number(elapsed.elapsed())));
    QList<RunEvent::Type> types;
    for (const RunEvent &event : std::as_const(m_observer.events))
        types << event.type;
    const RunEvent::Type endedBy = hung ? RunEvent::Type::Hung : RunEvent::Type::Limit;
    QCOMPARE(types, (QList{RunEvent::Type::Launch, endedBy, RunEvent::Type::End}));
    QCOMPARE(sessionProcesses(m_observer.events.first().pid), QList<qint64>());
    if (!hung)
        return;
    // A hung window cannot close when asked: the close starts at SIGTERM.
    QCOMPARE(m_observer.events.at(1).closeStep, CloseStep::Terminated);
    QCOMPARE(m_observer.events.at(2).exit, (ProcessExit{ProcessExit::Kind::Signalled, SIGTERM}));
    const qint64 sinceAnswer = endedAt - readTestFile(answers).trimmed().toLongLong();
    qInfo("from the last answer to the end of the wait: %lld ms (HungAfter %lld ms, looks every "
          "%lld ms)",
          sinceAnswer, qint64(HungAfter.count()),
          qint64(HangWatch::lookInterval(HungAfter).count()));
    QVERIFY(sinceAnswer >= HungAfter.count());
    QVERIFY(sinceAnswer < (HungAfter + HangWatch::lookInterval(HungAfter)).count() + 3000);
}

QTEST_GUILESS_MAIN(TestHungEntry)
#include "tst_hung_entry.moc"
