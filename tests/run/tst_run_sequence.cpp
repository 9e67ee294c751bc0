/*
 * Qt tests that drive RunSequence over a fake entry list and a fake launcher, with a RunFlags
 * object the tests read and write. init builds a fresh list, launcher, flags and sequence for each
 * test, and gives the sequence a clock the test can push forward. Most tests hang callbacks on the
 * launcher, per entry while it runs or during a pause. These callbacks stop the run, switch
 * looping, edit the list or move the clock mid-run. run() then starts the sequence and spins the
 * event loop until it ends. The checks cover launches, pauses, flags, emitted signals and the
 * events the recording observer kept.
 */
#include "FakeRunParts.h"
#include "run/RunFlags.h"
#include "run/RunSequence.h"

#include <QSignalSpy>
#include <QTest>

// Each slot gets fresh fakes from init() and is torn down by cleanup(); the _data slots feed the
// rows of their paired test.
class TestRunSequence : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void passLaunchesTickedEntriesInOrder_data();
    void passLaunchesTickedEntriesInOrder();
    void eachEntryRunsWithItsTimeLimit();
    void stopTakesEffectAfterTheRunningProgram();
    void stopWithNoRunActiveEndsTheNextRunAfterItsFirstEntry();
    void loopSwitchedOffDuringLastEntryEndsTheRun();
    void entryAddedDuringRunIsNotLaunched();
    void shrunkListEndsRunWithIndexErrorAndStartStaysDisabled();
    void startWhileStoppingTakesTheStopBack();
    void loopWithNothingTickedPausesBetweenPasses();
    void loopWhoseLaunchesAllFailPausesBetweenPasses();
    void quickEntryIsFollowedAfterAPause_data();
    void quickEntryIsFollowedAfterAPause();
    void closingApplicationLaunchesNothingMore();
    void runningIsToldAtBeginAndEnd();
    void passesAndStopsAreTold_data();
    void passesAndStopsAreTold();
    void quickFailuresInARowSetTheEntryAside_data();
    void quickFailuresInARowSetTheEntryAside();
    void setAsideEntryIsTriedAgainAfterItsTime();
    void runWaitsQuietlyWhileEverythingIsSetAside();

private:
    // Replaces the whole list; an entry is its text, its tick and an optional time limit.
    void setEntries(const QList<FakeEntryList::Entry> &entries) { m_list->entries = entries; }
    // Starts the run, which goes on from the event loop; true once it has ended.
    bool run()
    {
        m_run->start();
        // qWaitFor keeps processing events and gives up after 5000 ms, so a run that never ends
        // makes QVERIFY(run()) fail instead of hanging the suite.
        return QTest::qWaitFor([this] { return !m_run->isRunning(); }, 5000);
    }

    // The events of one type, as "entry path".
    QStringList eventsOf(RunEvent::Type type) const
    {
        QStringList told;
        // Events are kept in the order the sequence told them, so the result keeps that order.
        for (const RunEvent &event : m_observer.events) {
            if (event.type == type)
                told << QStringLiteral("%1 %2").arg(event.entry).arg(event.path);
        }
        return told;
    }
    // Ends a looping run once `entry` has been launched `times` times.
    void stopAfterLaunches(const QString &entry, int times)
    {
        // entry and times are captured by value. launched already holds the current launch when
        // the hook runs, so the stop comes exactly on the times-th launch and takes effect when
        // that launch ends.
        m_launcher->whileRunning[entry] = [=, this] {
            if (m_launcher->launched.count(entry) == times)
                m_run->stop();
        };
    }

    // Created in init() and deleted in cleanup().
    FakeEntryList *m_list = nullptr;
    FakeLauncher *m_launcher = nullptr;
    // Outlives each test as a plain member, which is why init() clears its events.
    RecordingObserver m_observer;
    // The sequence is built on this object: tests set seamless or terminating here and read
    // runEnabled and loop back.
    RunFlags m_flags;
    RunSequence *m_run = nullptr;
    // The run's clock goes with the system's, and on by this much when a test moves it.
    std::chrono::milliseconds m_clockAhead{0};
};

void TestRunSequence::init()
{
    m_list = new FakeEntryList;
    m_launcher = new FakeLauncher;
    // Resets loop, seamless, terminating and the rest, so no test inherits another's flags.
    m_flags = RunFlags{};
    // A stop with no run active clears this, so each test starts with it set.
    m_flags.runEnabled = true;
    m_clockAhead = {};
    // The lambda reads m_clockAhead on every call, so a test that adds to it moves the sequence's
    // clock at once.
    m_run = new RunSequence(*m_list, *m_launcher, m_flags,
                            [this] { return RunSequence::steadyClock() + m_clockAhead; });
    m_run->setObserver(&m_observer);
    m_observer.events.clear();
}

void TestRunSequence::cleanup()
{
    // Deleted in reverse order of creation, the sequence first since it was built on the launcher
    // and the list.
    delete m_run;
    delete m_launcher;
    delete m_list;
}

// texts and ticks give the entries; launched and resolved are what the fake launcher should
// record. Shortcut detection asks for an extension of exactly lnk in any case on the last path
// part, and shortcuts are resolved even when unticked.
void TestRunSequence::passLaunchesTickedEntriesInOrder_data()
{
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<QList<bool>>("ticks");
    QTest::addColumn<QStringList>("launched");
    QTest::addColumn<QStringList>("resolved");

    QTest::newRow("empty list") << QStringList{} << QList<bool>{} << QStringList{} << QStringList{};
    QTest::newRow("A ticked, B not, C ticked")
        << QStringList{"/a.exe", "/b.mp4", "/c.txt"} << QList<bool>{true, false, true}
        << QStringList{"/a.exe", "/c.txt"} << QStringList{};
    QTest::newRow("nothing ticked still resolves shortcuts")
        << QStringList{"/x/Show.LnK", "/y/plain"} << QList<bool>{false, false} << QStringList{}
        << QStringList{"/x/Show.LnK"};
    QTest::newRow("ticked shortcut launches its target")
        << QStringList{"/x/Show.lnk"} << QList<bool>{true} << QStringList{"/x/Show.lnk->target"}
        << QStringList{"/x/Show.lnk"};
    QTest::newRow("an extension with more than lnk is no shortcut")
        << QStringList{"/y/z.lnkx", "/y/notes.LNK2"} << QList<bool>{true, true}
        << QStringList{"/y/z.lnkx", "/y/notes.LNK2"} << QStringList{};
    QTest::newRow("lnk in a folder name is no shortcut")
        << QStringList{"/x.lnk/tool"} << QList<bool>{true} << QStringList{"/x.lnk/tool"}
        << QStringList{};
}

void TestRunSequence::passLaunchesTickedEntriesInOrder()
{
    QFETCH(QStringList, texts);
    QFETCH(QList<bool>, ticks);
    QFETCH(QStringList, launched);
    QFETCH(QStringList, resolved);
    // Relies on each row giving as many ticks as texts.
    for (int i = 0; i < texts.size(); ++i)
        m_list->entries.append({texts[i], ticks[i]});

    bool startEnabledDuringRun = true;
    // Any launch or pause overwrites the flag, so it ends up as start's state at the last one
    // seen.
    m_launcher->duringPause = [&] { startEnabledDuringRun = m_run->isStartEnabled(); };
    for (const QString &text : texts)
        m_launcher->whileRunning[text + "->target"] = m_launcher->whileRunning[text] = [&] {
            startEnabledDuringRun = m_run->isStartEnabled();
        };

    // With nothing ticked, start() finds nothing to launch and the run is over before it returns.
    m_run->start();
    // start() launches the first entry and returns; the run goes on from the event loop.
    QCOMPARE(m_run->isRunning(), !launched.isEmpty());
    QVERIFY(QTest::qWaitFor([this] { return !m_run->isRunning(); }, 5000));

    QCOMPARE(m_launcher->launched, launched);
    QCOMPARE(m_launcher->resolved, resolved);
    // A shortcut's target is launched with the shortcut it came from.
    for (qsizetype i = 0; i < launched.size(); ++i) {
        const bool target = launched[i].endsWith("->target");
        // chopped(8) removes "->target", eight characters: "/x/Show.lnk->target" gives
        // "/x/Show.lnk". A plain launch has an empty shortcut.
        QCOMPARE(m_launcher->shortcuts[i], target ? launched[i].chopped(8) : QString());
    }
    // A single pass without loop has no pause between entries or passes.
    QCOMPARE(m_launcher->pauses, 0);
    // When nothing was launched no hook ran, so the flag keeps its initial true.
    QVERIFY(!startEnabledDuringRun || launched.isEmpty());
    QVERIFY(m_run->isStartEnabled());
    QVERIFY(!m_run->isRunning());
    QVERIFY(m_flags.runEnabled);
    QCOMPARE(m_list->entries.size(), texts.size()); // the run never changes the list
}

// Read when the run reaches the entry, like its tick: a limit set meanwhile counts.
void TestRunSequence::eachEntryRunsWithItsTimeLimit()
{
    using namespace std::chrono_literals;
    // B starts with no limit, and C's limit is never read because C is not ticked.
    setEntries({{"A", true, 90s}, {"B", true}, {"C", false, 5s}});
    // Set while A runs, before the run reaches B, so B launches with 30 s.
    m_launcher->whileRunning["A"] = [this] { m_list->entries[1].timeLimit = 30s; };
    QVERIFY(run());
    QCOMPARE(m_launcher->launched, QStringList({"A", "B"}));
    QCOMPARE(m_launcher->timeLimits, QList<std::chrono::seconds>({90s, 30s}));
}

void TestRunSequence::stopTakesEffectAfterTheRunningProgram()
{
    setEntries({{"A", true}, {"B", false}, {"C", true}});
    QSignalSpy startEnabled(m_run, &RunSequence::startEnabledChanged);
    bool enabledAtOnce = false;
    QList<RunState> states;
    // Stop is asked while A runs: the state moves from Running to Stopping, and start becomes
    // enabled before A has ended.
    m_launcher->whileRunning["A"] = [&] {
        states << m_run->state();
        m_run->stop();
        states << m_run->state();
        enabledAtOnce = m_run->isStartEnabled();
    };

    QVERIFY(run());

    QVERIFY(enabledAtOnce);
    QCOMPARE(states, (QList{RunState::Running, RunState::Stopping}));
    QCOMPARE(m_run->state(), RunState::Idle);
    // B is unticked and C is never reached, since the stop took effect once A ended.
    QCOMPARE(m_launcher->launched, QStringList{"A"});
    // A stop during a run leaves runEnabled set; only a stop with no run clears it.
    QVERIFY(m_flags.runEnabled);
    QVERIFY(m_run->isStartEnabled());
    QCOMPARE(startEnabled.size(), 2); // disabled at the start, enabled by Stop
}

void TestRunSequence::stopWithNoRunActiveEndsTheNextRunAfterItsFirstEntry()
{
    setEntries({{"A", true}, {"B", true}});
    // With no run active, stop only clears runEnabled and leaves start enabled.
    m_run->stop();
    QVERIFY(!m_flags.runEnabled);
    QVERIFY(m_run->isStartEnabled());

    // The cleared flag ends this run after its first launch and is set again.
    QVERIFY(run());
    QCOMPARE(m_launcher->launched, QStringList{"A"});
    QVERIFY(m_flags.runEnabled);

    QVERIFY(run());
    // The second run goes through the whole list: A and B are added to the first run's A.
    QCOMPARE(m_launcher->launched, (QStringList{"A", "A", "B"}));
}

void TestRunSequence::loopSwitchedOffDuringLastEntryEndsTheRun()
{
    setEntries({{"A", true}, {"B", false}, {"C", true}});
    m_run->setLoop(true);
    int runsOfC = 0;
    m_launcher->whileRunning["C"] = [&] {
        // Switched off during the second pass's last entry, so that pass ends the run.
        if (++runsOfC == 2)
            m_run->setLoop(false);
    };

    QVERIFY(run());

    QCOMPARE(m_launcher->launched, (QStringList{"A", "C", "A", "C"}));
    QVERIFY(!m_flags.loop);
    QVERIFY(m_run->isStartEnabled());
}

void TestRunSequence::entryAddedDuringRunIsNotLaunched()
{
    setEntries({{"A", true}});
    m_run->setLoop(true);
    int runsOfA = 0;
    m_launcher->whileRunning["A"] = [&] {
        // The new entry is added at index 1 during pass 1 yet is not launched after A. The second
        // launch of A stops the run before its turn in pass 2.
        if (++runsOfA == 1)
            m_list->entries.append({"late", true});
        else
            m_run->stop();
    };

    QVERIFY(run());

    QCOMPARE(m_launcher->launched, (QStringList{"A", "A"}));
}

void TestRunSequence::shrunkListEndsRunWithIndexErrorAndStartStaysDisabled()
{
    setEntries({{"A", true}, {"B", true}, {"C", true}});
    // Cutting the list to one entry while A runs leaves index 1 out of range for the next step.
    m_launcher->whileRunning["A"] = [&] { m_list->entries.resize(1); };
    QSignalSpy failed(m_run, &RunSequence::failed);

    QVERIFY(run());

    QCOMPARE(failed.size(), 1);
    // One failure, whose message ends with the index that no longer exists, 1.
    QCOMPARE(failed.first().first().toString(),
             QStringLiteral("リストのインデックスが範囲を超えています (1)"));
    // After this failure start stays disabled, and runEnabled is still set.
    QVERIFY(!m_run->isStartEnabled());
    QVERIFY(m_flags.runEnabled);

    // Stop is what enables start again after the failure.
    m_run->stop();
    QVERIFY(m_run->isStartEnabled());
}

void TestRunSequence::startWhileStoppingTakesTheStopBack()
{
    setEntries({{"A", true}, {"B", true}});
    bool startEnabledAfterRestart = true;
    m_launcher->whileRunning["A"] = [&] {
        // Start right after stop, inside the same launch, cancels the stop: start turns disabled
        // again and B is still launched.
        m_run->stop();
        m_run->start();
        startEnabledAfterRestart = m_run->isStartEnabled();
    };

    QVERIFY(run());

    QVERIFY(!startEnabledAfterRestart);
    QCOMPARE(m_launcher->launched, (QStringList{"A", "B"}));
    QVERIFY(m_run->isStartEnabled());
    QVERIFY(m_flags.runEnabled);
}

void TestRunSequence::loopWithNothingTickedPausesBetweenPasses()
{
    setEntries({{"A", false}});
    m_run->setLoop(true);
    // The fake counts the current pause before calling this hook, so stopping at 3 leaves exactly
    // three pauses.
    m_launcher->duringPause = [&] {
        if (m_launcher->pauses == 3)
            m_run->stop();
    };

    QVERIFY(run());

    // With nothing ticked, a looping run pauses once per pass instead of cycling without a break.
    QCOMPARE(m_launcher->pauses, 3);
    QVERIFY(m_launcher->launched.isEmpty());
    QVERIFY(m_run->isStartEnabled());
    QVERIFY(m_flags.runEnabled);
}

void TestRunSequence::loopWhoseLaunchesAllFailPausesBetweenPasses()
{
    setEntries({{"missing", true}});
    // Every launch of this entry fails, so each pass launches it once and then pauses.
    m_launcher->failing << "missing";
    m_run->setLoop(true);
    m_launcher->duringPause = [&] {
        if (m_launcher->pauses == 2)
            m_run->stop();
    };

    QVERIFY(run());

    // Two failures are fewer than the three in a row that would set the entry aside.
    QCOMPARE(m_launcher->launched, (QStringList{"missing", "missing"}));
    QCOMPARE(m_launcher->pauses, 2);
}

void TestRunSequence::quickEntryIsFollowedAfterAPause_data()
{
    // seamless is the flag for next at once, runMs how long each launch runs, and pauses the count
    // expected.
    QTest::addColumn<bool>("seamless");
    QTest::addColumn<int>("runMs");
    QTest::addColumn<int>("pauses");
    // Launches at the pace the launcher's own wait sets.
    QTest::newRow("without next at once") << false << 0 << 0;
    // Each launch that ends at once is followed by a pause, except the last, where the stop took
    // effect.
    QTest::newRow("next at once, an entry that ends at once") << true << 0 << 2;
    // Entries that ran 1100 ms get no pause.
    QTest::newRow("next at once, an entry that ran for a second") << true << 1100 << 0;
}

// With "next at once", an entry that ends as soon as it starts is not
// launched again and again without a break.
void TestRunSequence::quickEntryIsFollowedAfterAPause()
{
    QFETCH(bool, seamless);
    QFETCH(int, runMs);
    QFETCH(int, pauses);
    setEntries({{"A", true}, {"B", true}});
    m_run->setLoop(true);
    m_flags.seamless = seamless;
    m_launcher->runMs = runMs;
    m_launcher->whileRunning["A"] = [this] {
        // The third launch is the second A; stopping there ends the run after it.
        if (m_launcher->launched.size() == 3)
            m_run->stop();
    };

    QVERIFY(run());
    QCOMPARE(m_launcher->launched, (QStringList{"A", "B", "A"}));
    // With the floor, one after each entry but the last, where the stop took effect.
    QCOMPARE(m_launcher->pauses, pauses);
}

void TestRunSequence::closingApplicationLaunchesNothingMore()
{
    setEntries({{"A", true}, {"B", true}});
    m_run->setLoop(true);
    // The terminating flag, set while A runs, keeps B and any later pass from being launched, loop
    // or not.
    m_launcher->whileRunning["A"] = [&] { m_flags.terminating = true; };

    QVERIFY(run());

    QCOMPARE(m_launcher->launched, QStringList{"A"});
}

// Once per run, also for a run an error ended; a start that takes a stop back
// begins no run of its own.
void TestRunSequence::runningIsToldAtBeginAndEnd()
{
    QSignalSpy running(m_run, &RunSequence::runningChanged);
    setEntries({{"A", true}, {"B", true}});
    m_launcher->whileRunning["A"] = [&] {
        // Only the begin has been told while the first entry runs.
        QCOMPARE(running.size(), 1);
        m_run->stop();
        // Stop then start inside one launch tells no further change.
        m_run->start();
    };
    QVERIFY(run());
    QCOMPARE(m_launcher->launched, (QStringList{"A", "B"}));
    QCOMPARE(running, (QList<QVariantList>{{true}, {false}}));

    running.clear();
    // Replaces the earlier hook so this second run ends in the index error.
    m_launcher->whileRunning["A"] = [&] { m_list->entries.resize(1); };
    QVERIFY(run());
    QCOMPARE(running, (QList<QVariantList>{{true}, {false}}));
}

void TestRunSequence::passesAndStopsAreTold_data()
{
    // anythingTicked ticks both entries or neither; told lists the expected events as text.
    QTest::addColumn<bool>("anythingTicked");
    QTest::addColumn<QStringList>("told");
    QTest::newRow("stop after the second entry of the second pass")
        << true << QStringList{"pass 2", "stop 1"};
    QTest::newRow("stop in the pause between passes that started nothing")
        << false << QStringList{"pass 2", "stop -1"};
}

void TestRunSequence::passesAndStopsAreTold()
{
    QFETCH(bool, anythingTicked);
    QFETCH(QStringList, told);
    setEntries({{"A", anythingTicked}, {"B", anythingTicked}});
    m_run->setLoop(true);
    int runsOfB = 0;
    // Stops on B's second launch, which ends pass 2.
    m_launcher->whileRunning["B"] = [&] {
        if (++runsOfB == 2)
            m_run->stop();
    };
    // Only reached when nothing is ticked; passes that launch entries do not pause here.
    m_launcher->duringPause = [&] {
        if (m_launcher->pauses == 2)
            m_run->stop();
    };

    QVERIFY(run());

    QStringList events;
    for (const RunEvent &event : std::as_const(m_observer.events)) {
        QVERIFY(event.type != RunEvent::Type::Launch); // the launcher's to tell
        // Anything other than NewPass is written as a stop, so any other kind of event would break
        // the comparison.
        events << (event.type == RunEvent::Type::NewPass
                       ? QStringLiteral("pass %1").arg(event.pass)
                       : QStringLiteral("stop %1").arg(event.entry));
    }
    QCOMPARE(events, told);
}

void TestRunSequence::quickFailuresInARowSetTheEntryAside_data()
{
    using enum LaunchOutcome;
    // LaunchOutcome values are handed out in turn, one per launch of A.
    QTest::addColumn<QList<LaunchOutcome>>("outcomes"); // of A's launches in turn
    QTest::addColumn<int>("runMs");                     // how long each of them ran
    QTest::addColumn<int>("launchesOfA");               // in six passes
    // Three quick failures set A aside, so it runs only in passes 1 to 3.
    QTest::newRow("exits with an error at once") << QList<LaunchOutcome>(6, Failed) << 0 << 3;
    QTest::newRow("cannot be started") << QList<LaunchOutcome>(6, NotStarted) << 0 << 3;
    // Three outcomes are enough, since A is not launched after the third.
    QTest::newRow("either kind of failure") << QList{NotStarted, Failed, NotStarted} << 0 << 3;
    // A quick end with success does not count toward the row.
    QTest::newRow("ends well at once, as a script does")
        << QList<LaunchOutcome>(6, Ended) << 0 << 6;
    QTest::newRow("ended by Lantora at once") << QList<LaunchOutcome>(6, EndedByUs) << 0 << 6;
    // A failure after 2500 ms is not quick, so A is never set aside.
    QTest::newRow("fails after running longer") << QList<LaunchOutcome>(6, Failed) << 2500 << 6;
    QTest::newRow("a good run breaks the row")
        << QList{Failed, Failed, Ended, Failed, Failed, Ended} << 0 << 6;
}

// Three quick failures in a row (the default) set A aside: it is passed over,
// and said once. B, which runs well, is never touched.
void TestRunSequence::quickFailuresInARowSetTheEntryAside()
{
    QFETCH(QList<LaunchOutcome>, outcomes);
    QFETCH(int, runMs);
    QFETCH(int, launchesOfA);
    setEntries({{"A", true}, {"B", true}});
    m_run->setLoop(true);
    m_launcher->outcomes["A"] = outcomes;
    // How long each launch of A reports having run.
    m_launcher->ran["A"] = std::chrono::milliseconds(runMs);
    // B runs once per pass, so its sixth launch ends pass 6.
    stopAfterLaunches("B", 6);

    QVERIFY(run());

    QCOMPARE(m_launcher->launched.count("A"), launchesOfA);
    // Fewer than six launches can only come from A being passed over.
    const bool setAside = launchesOfA < 6;
    // Told once, as entry index 0 with its text, however many passes it is passed over.
    QCOMPARE(eventsOf(RunEvent::Type::SetAside), setAside ? QStringList{"0 A"} : QStringList());
    // The clock never moves here, so A is still set aside when the run ends.
    QCOMPARE(m_run->setAsideEntries(), setAside ? QList{0} : QList<int>());
}

// After its time a set-aside entry is launched again; as the row of failures
// goes on, one more quick failure sets it aside again at once.
void TestRunSequence::setAsideEntryIsTriedAgainAfterItsTime()
{
    setEntries({{"A", true}, {"B", true}});
    m_run->setLoop(true);
    // Each launch of A fails at once.
    m_launcher->crashing << "A";
    m_launcher->whileRunning["B"] = [this] {
        // B's launch count equals the number of the current pass.
        const qsizetype passes = m_launcher->launched.count("B");
        if (passes == 4) {
            QCOMPARE(m_run->setAsideEntries(), QList{0});
            // Ten minutes later A's set-aside time has passed; setAsideEntries reads the clock on
            // each call, so the list empties at once.
            m_clockAhead += std::chrono::minutes(10);
            QCOMPARE(m_run->setAsideEntries(), QList<int>());
        } else if (passes == 6) {
            m_run->stop();
        }
    };

    QVERIFY(run());

    // Passes 1 to 3, then pass 5.
    QCOMPARE(m_launcher->launched.count("A"), 4);
    QCOMPARE(eventsOf(RunEvent::Type::SetAside), (QStringList{"0 A", "0 A"}));
    const RunEvent &told =
        *std::find_if(m_observer.events.cbegin(), m_observer.events.cend(),
                      [](const RunEvent &event) { return event.type == RunEvent::Type::SetAside; });
    // QVERIFY2 prints the whole reason if its start differs.
    QVERIFY2(told.reason.startsWith("failed within 2 s of its start 3 times in a row; next try "
                                    "after "),
             qPrintable(told.reason));
}

// With every ticked entry set aside the run goes over the list at each pause,
// counting no new pass, until one is back.
void TestRunSequence::runWaitsQuietlyWhileEverythingIsSetAside()
{
    // B is unticked, so A is the only entry a pass can launch.
    setEntries({{"A", true}, {"B", false}});
    m_run->setLoop(true);
    m_launcher->crashing << "A";
    m_launcher->duringPause = [this] {
        // Moving the clock at the fifth pause lets A be tried once more.
        if (m_launcher->pauses == 5)
            m_clockAhead += std::chrono::minutes(10);
        else if (m_launcher->pauses == 8)
            m_run->stop();
    };

    QVERIFY(run());

    // Passes 1 to 3, and the try after the set-aside time, which sets A aside
    // again at once.
    QCOMPARE(m_launcher->launched.count("A"), 4);
    // Pauses while A is set aside count toward these eight.
    QCOMPARE(m_launcher->pauses, 8);
    // The passes run while A was set aside count no new pass: four, against eight pauses.
    QCOMPARE(eventsOf(RunEvent::Type::NewPass).size(), 4);
    // A stop during a pause has entry -1 and an empty path.
    QCOMPARE(eventsOf(RunEvent::Type::Stop), QStringList{"-1 "});
}

// Runs the tests without a GUI application; the moc include gives this file's Q_OBJECT class its
// meta-object code.
QTEST_GUILESS_MAIN(TestRunSequence)
#include "tst_run_sequence.moc"
