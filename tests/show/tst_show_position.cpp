/*
 * Checks the saved show position in two ways: ShowPositionFile must write a ShowPosition and read
 * back an equal one, and planResume must turn a saved position and a ResumeContext into a
 * ResumePlan. runningEntry builds the saved state of a running show inside its second entry's
 * process, and each data row changes one field of it. The context always names the same two-entry
 * list, the boot Boot and the time Now, and its process check reports a launch as running only for
 * Pid with start Started, and only when the row's launchRuns says so.
 */
#include "show/ShowPosition.h"

#include <QTemporaryDir>
#include <QTest>

using namespace std::chrono_literals;

namespace {
const QByteArray Boot = "boot-1";
// A fixed instant, so the entry's since lies exactly 12,345 ms before it and the adopted run time
// can be compared to the millisecond.
const QDateTime Now = QDateTime::fromMSecsSinceEpoch(1'800'000'000'000);
constexpr qint64 Pid = 4242;
constexpr quint64 Started = 777;

ShowPosition runningEntry()
{
    ShowPosition position;
    // The same two paths the resume context names, so a saved entry matches the current list
    // unless a row replaces this identity.
    position.list = listIdentity({QStringLiteral("/show/a.exe"), QStringLiteral("/show/b.exe")});
    position.running = true;
    position.pass = 3;
    // Position 1 is b.exe; "the next" in the rows means position 2, and "the same entry again"
    // means position 1.
    position.position = 1;
    position.entryRunning = true;
    position.pid = Pid;
    position.route = LaunchRoute::Shell;
    position.path = QStringLiteral("/show/b.exe");
    position.since = Now.addMSecs(-12'345);
    position.processStart = Started;
    position.boot = Boot;
    return position;
}
} // namespace

// Lets std::optional<ShowPosition> serve as a QTest data column and as a QCOMPARE operand.
Q_DECLARE_METATYPE(std::optional<ShowPosition>)

class TestShowPosition : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void fileKeepsThePosition();
    void planResume_data();
    void planResume();
};

void TestShowPosition::fileKeepsThePosition()
{
    const QTemporaryDir dir;
    // The state subfolder does not exist yet, so the first read finds nothing, and the write must
    // create the folder for the read back to match.
    ShowPositionFile file(dir.filePath(QStringLiteral("state/show.state")));
    QCOMPARE(file.read(), std::nullopt);
    ShowPosition position = runningEntry();
    // Any text a list may hold, a line break and a percent sign included.
    position.path = QStringLiteral("/show/100% \"demo\"\nnext=1/ü.exe");
    position.stopPending = true;
    position.heldByHand = true;
    position.quitAt = QDateTime::fromMSecsSinceEpoch(1797500000123);
    file.write(position);
    // Compared as a whole, so every field must come back equal, the line break, quotes and percent
    // sign in the path and the milliseconds of quitAt included.
    QCOMPARE(file.read(), position);

    // Between entries only the run's place is kept.
    position.entryRunning = false;
    file.write(position);
    // Only the place is checked here; the process fields of a position written between entries are
    // not compared.
    const std::optional<ShowPosition> between = file.read();
    QVERIFY(between);
    QVERIFY(!between->entryRunning);
    QCOMPARE(between->position, 1);
    QCOMPARE(between->pass, 3);

    // Text that is not a position, and the short three-key text below, both decode to nothing
    // rather than to a partial position.
    QCOMPARE(ShowPosition::decode("not a position\n"), std::nullopt);
    QCOMPARE(ShowPosition::decode("list=abc\npass=0\nposition=1\n"), std::nullopt);
}

void TestShowPosition::planResume_data()
{
    QTest::addColumn<std::optional<ShowPosition>>("saved");
    QTest::addColumn<bool>("launchRuns"); // the saved one, now
    QTest::addColumn<bool>("fromTop");
    QTest::addColumn<bool>("hasReason");
    QTest::addColumn<int>("position");
    QTest::addColumn<bool>("adopted");

    const ShowPosition entry = runningEntry();
    ShowPosition stopped = entry;
    stopped.running = false;
    ShowPosition otherList = entry;
    otherList.list = listIdentity({QStringLiteral("/show/a.exe")});
    ShowPosition between = entry;
    between.entryRunning = false;
    ShowPosition otherBoot = entry;
    otherBoot.boot = "boot-0";
    ShowPosition noProcess = entry;
    // No pid and no start time: there is no process of its own to look for.
    noProcess.pid = -1;
    noProcess.processStart.reset();

    QTest::newRow("nothing kept") << std::optional<ShowPosition>() << false << true << false << 0
                                  << false;
    // A stopped show starts from the top even though the process check would report its launch as
    // running.
    QTest::newRow("no show ran") << std::optional(stopped) << true << true << false << 0 << false;
    // A different list also starts from the top, but this time with a reason.
    QTest::newRow("the list changed")
        << std::optional(otherList) << true << true << true << 0 << false;
    QTest::newRow("between entries: the next")
        << std::optional(between) << false << false << false << 2 << false;
    QTest::newRow("its launch still runs: adopted")
        << std::optional(entry) << true << false << false << 1 << true;
    // The same saved state as the adopted row; only the process check answers false, so the plan
    // moves on to position 2.
    QTest::newRow("it ended meanwhile (its pid may be another's now): the next")
        << std::optional(entry) << false << false << false << 2 << false;
    // The process check would say running, but a different boot rules out the saved process, so
    // the entry runs again and is not adopted.
    QTest::newRow("after a reboot: the same entry again")
        << std::optional(otherBoot) << true << false << false << 1 << false;
    QTest::newRow("an entry with no process of ours: the next")
        << std::optional(noProcess) << false << false << false << 2 << false;
}

void TestShowPosition::planResume()
{
    QFETCH(std::optional<ShowPosition>, saved);
    QFETCH(bool, launchRuns);
    QFETCH(bool, fromTop);
    QFETCH(bool, hasReason);
    QFETCH(int, position);
    QFETCH(bool, adopted);

    const ResumeContext context{
        listIdentity({QStringLiteral("/show/a.exe"), QStringLiteral("/show/b.exe")}), Boot, Now,
        [&](qint64 pid, quint64 start) { return pid == Pid && start == Started && launchRuns; }};
    const ResumePlan plan = ::planResume(saved, context);
    QCOMPARE(plan.fromTop, fromTop);
    QCOMPARE(!plan.reason.isEmpty(), hasReason);
    // A plan from the top has no pass, position or adopted launch to compare.
    if (fromTop)
        return;
    QCOMPARE(plan.pass, 3);
    QCOMPARE(plan.position, position);
    QCOMPARE(plan.adopted.has_value(), adopted);
    if (adopted) {
        QCOMPARE(plan.adopted->pid, Pid);
        QCOMPARE(plan.adopted->path, QStringLiteral("/show/b.exe"));
        QCOMPARE(plan.adopted->route, LaunchRoute::Shell);
        // Its limit counts from its real start.
        QCOMPARE(plan.adopted->ran, 12'345ms);
    }
}

QTEST_GUILESS_MAIN(TestShowPosition)
#include "tst_show_position.moc"
