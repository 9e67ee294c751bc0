/*
 * Tests of ShowController, built from fake parts that init hands over through the Parts factories,
 * so each test gets fresh fakes and the fixture keeps raw pointers to steer them. A test fills the
 * playlist with setEntries, starts or stops runs on behalf of a requester (By), and acts while an
 * entry runs through the fake launcher's whileRunning callbacks. It then checks what was launched
 * and skipped, the status, the run log's lines, and one journal shared by the screen-awake and
 * display fakes. waitForRunEnd spins the event loop until the run is over, and cleanup destroys
 * the controller so the next init starts clean.
 */
#include "platform/DisplayPower.h"
#include "platform/InputActivity.h"
#include "platform/ScreenAwake.h"
#include "run/FakeRunParts.h"
#include "run/RunLog.h"
#include "schedule/FakeClock.h"
#include "settings/SettingsStore.h"
#include "show/Playlist.h"
#include "show/ShowController.h"
#include "TestFiles.h"

#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using By = ShowController::By;

// These declarations let By and AwakeRoutes serve as QTest data columns and be read back with
// QFETCH.
Q_DECLARE_METATYPE(ShowController::By)
Q_DECLARE_METATYPE(AwakeRoutes)

namespace {
// Reads an ISO text as wall-clock time in the fake clock's zone, so rows can give plain local
// times such as 09:00 and compare them with the status texts.
QDateTime berlinTime(const char *text)
{
    const QDateTime time = QDateTime::fromString(QLatin1String(text), Qt::ISODate);
    // Only the date and time fields are kept, so any zone or offset fromString attached is
    // replaced by FakeClock::Berlin.
    return QDateTime(time.date(), time.time(), FakeClock::Berlin);
}

// Notes each hold and release in the journal; answers at once with `routes`.
class FakeScreenAwake : public ScreenAwake
{
public:
    explicit FakeScreenAwake(QStringList &journal) : m_journal(journal) {}

    // Two routes taken and no reason by default; a test sets these before the run, because hold()
    // reports them at once.
    AwakeRoutes routes{{QStringLiteral("screensaver"), QStringLiteral("dpms")}, {}};

    // settled is emitted before hold() returns, so the controller knows the routes before the
    // first entry launches and "hold" precedes "A runs" in the journal.
    void hold() override
    {
        m_journal << QStringLiteral("hold");
        Q_EMIT settled(routes);
    }
    // Release only journals and reports nothing back.
    void release() override { m_journal << QStringLiteral("release"); }

private:
    QStringList &m_journal;
};

// Notes each switch in the journal; switches by `route`, or by none.
class FakeDisplayPower : public DisplayPower
{
public:
    explicit FakeDisplayPower(QStringList &journal) : m_journal(journal) {}

    // An empty route makes switchTo fail, which the "no route" row of
    // displayFollowsTheOpeningHours relies on.
    QString route = QStringLiteral("dpms");

    DisplaySwitch switchTo(DisplayState wanted) override
    {
        const bool on = wanted == DisplayState::On;
        m_journal << (on ? QStringLiteral("display on") : QStringLiteral("display off"));
        // The switch is journaled even when it fails: the row with no route still expects "display
        // on" and "display off" in the journal, though the log holds a single unknown line.
        if (route.isEmpty())
            return {DisplayState::Unknown, {}, QStringLiteral("no X11 display")};
        return {wanted, route, {}};
    }

private:
    QStringList &m_journal;
};

// Input as the test gives it, seen only while watched.
class FakeInputActivity : public InputActivity
{
public:
    // The controller sets this through watch(), and the tests check it is on while a run is active
    // and off once the run has ended.
    bool watching = false;

    QString unavailableReason() const override { return {}; }
    void watch(bool on) override { watching = on; }
    void give()
    {
        // Input given while nothing watches is dropped, as a real watcher that is turned off would
        // drop it.
        if (watching)
            Q_EMIT inputSeen();
    }
};
} // namespace

class TestShowController : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void startByWhoeverAsked_data();
    void startByWhoeverAsked();
    void stopByWhoeverAsked_data();
    void stopByWhoeverAsked();
    void openingHoursHoldWhoAskedLast_data();
    void openingHoursHoldWhoAskedLast();
    void statusFollowsTheRun();
    void eventsReachTheLogBeforeTheViews();
    void failedEntryIsMarkedUntilItStarts();
    void hungAndSetAsideEntriesAreInTheStatus();
    void backdropProblemGoesToTheLogAlone();
    void storedRoomBoundsTheRunLog();
    void runStartedInADialogLeavesTheDialogItsResult();
    void runEndedByAnErrorIsTold();
    void screenIsHeldWhileARunIsActive_data();
    void screenIsHeldWhileARunIsActive();
    void keepAwakeTurnedDuringARun();
    void displayFollowsTheOpeningHours_data();
    void displayFollowsTheOpeningHours();
    void displayComesOnForAShowStartedAfterHours();
    void inputHoldsTheLimitAndTheHoursButNoSkip_data();
    void inputHoldsTheLimitAndTheHoursButNoSkip();

private:
    // Entries "A", "B", … ticked as given.
    void setEntries(const QList<bool> &ticks);
    bool waitForRunEnd() const
    {
        // Polls for up to five seconds while processing events; on timeout it returns false, so
        // the calling QVERIFY fails instead of the test hanging.
        return QTest::qWaitFor([this] { return !m_show->isRunning(); }, 5000);
    }
    // The settings as an INI file with `ini` in it would give them.
    void loadSettings(const QByteArray &ini);
    // The detail of each run log line of `event` (one without entry, path or pid).
    QStringList loggedDetails(const QString &event) const
    {
        // run.log is read whole on each call, so the details of earlier runs in the same test are
        // listed too.
        const QString log = QString::fromUtf8(readTestFile(m_dir.filePath("run.log")));
        // Matches only lines whose four fields between the event and the detail are empty, and
        // captures the detail up to the line's end, such as "screensaver,dpms" from an awake line.
        const QRegularExpression line(u'\t' + event + QStringLiteral("\t\t\t\t\t([^\n]*)\n"));
        QStringList details;
        for (auto match = line.globalMatch(log); match.hasNext();)
            details << match.next().captured(1);
        return details;
    }

    // The run log and any settings files live here; the directory stays for the whole fixture, so
    // init deletes run.log before each test.
    QTemporaryDir m_dir;
    RecordedMessages m_messages;
    // The fakes below are owned by m_show through the factories; these pointers are set when the
    // controller calls a factory and may be used only while m_show lives.
    FakeLauncher *m_launcher = nullptr;
    FakeClock *m_clock = nullptr;
    // What the screen and the display were told, in order.
    QStringList m_screenJournal;
    FakeScreenAwake *m_awake = nullptr;
    FakeDisplayPower *m_display = nullptr;
    FakeInputActivity *m_input = nullptr;
    std::unique_ptr<ShowController> m_show;
};

void TestShowController::init()
{
    ShowController::Parts parts;
    // The fake launcher ignores the flags and the message sink it is given.
    parts.launcher = [this](RunFlags &, UserMessages &) {
        auto launcher = std::make_unique<FakeLauncher>();
        m_launcher = launcher.get();
        return launcher;
    };
    parts.clock = [this] {
        auto clock = std::make_unique<FakeClock>();
        // Every test starts two hours before the 09:00 opening used by the schedule tests, unless
        // it moves the clock itself.
        clock->time = berlinTime("2026-12-14T07:00:00"); // a Monday
        m_clock = clock.get();
        return clock;
    };
    // Cleared before the factories run so no calls made during an earlier test are left in the
    // journal.
    m_screenJournal.clear();
    parts.screenAwake = [this] {
        auto awake = std::make_unique<FakeScreenAwake>(m_screenJournal);
        m_awake = awake.get();
        return awake;
    };
    parts.displayPower = [this] {
        auto display = std::make_unique<FakeDisplayPower>(m_screenJournal);
        m_display = display.get();
        return display;
    };
    parts.inputActivity = [this] {
        auto input = std::make_unique<FakeInputActivity>();
        m_input = input.get();
        return input;
    };
    parts.runLogPath = m_dir.filePath(QStringLiteral("run.log"));
    // Deleted before the controller is built so each test's log holds only its own lines.
    QFile::remove(parts.runLogPath);
    m_show = std::make_unique<ShowController>(m_messages, parts);
}

void TestShowController::cleanup()
{
    // Destroying the controller also destroys the fakes, so the raw pointers must not be used
    // after this until the next init.
    m_show.reset();
}

// Entry i gets the one-letter path 'A' + i, so the ticks {false, true} give an unticked A and a
// ticked B, and launched lists read as those letters.
void TestShowController::setEntries(const QList<bool> &ticks)
{
    Playlist &playlist = m_show->playlist();
    playlist.clear();
    for (int i = 0; i < ticks.size(); ++i) {
        playlist.append(QString(QChar(u'A' + i)));
        playlist.setTicked(i, ticks.at(i));
    }
}

void TestShowController::startByWhoeverAsked_data()
{
    QTest::addColumn<By>("by");
    // A Stop chosen while nothing ran ends the next run after its first entry,
    // unless the opening hours start it.
    QTest::addColumn<QStringList>("launched");
    QTest::newRow("by hand") << By::Hand << QStringList{"A"};
    QTest::newRow("by a script") << By::Script << QStringList{"A"};
    QTest::newRow("at login") << By::Login << QStringList{"A"};
    QTest::newRow("by the opening hours") << By::Schedule << QStringList{"A", "B"};
}

void TestShowController::startByWhoeverAsked()
{
    QFETCH(By, by);
    QFETCH(QStringList, launched);
    setEntries({true, true});
    // The Stop is chosen while nothing runs, so it is pending when start(by) comes; only a start
    // by the opening hours ignores it and runs both entries.
    m_show->stop(By::Hand);

    m_show->start(by);
    QVERIFY(m_show->isRunning());
    // Start stays disabled while a run is active and is enabled again once the run ends.
    QVERIFY(!m_show->isStartEnabled());
    QVERIFY(waitForRunEnd());

    QCOMPARE(m_launcher->launched, launched);
    QVERIFY(m_show->isStartEnabled());
}

void TestShowController::stopByWhoeverAsked_data()
{
    QTest::addColumn<By>("by");
    QTest::addColumn<bool>("running");
    QTest::addColumn<int>("skips");            // the running entry ended at once
    QTest::addColumn<QStringList>("launched"); // of a run of A, B
    QTest::newRow("by hand, after the running program")
        << By::Hand << true << 0 << QStringList{"A"};
    QTest::newRow("by a script, after the running program")
        << By::Script << true << 0 << QStringList{"A"};
    QTest::newRow("by the opening hours, the running entry too")
        << By::Schedule << true << 1 << QStringList{"A"};
    QTest::newRow("by the opening hours while idle: nothing")
        << By::Schedule << false << 0 << QStringList{"A", "B"};
}

void TestShowController::stopByWhoeverAsked()
{
    QFETCH(By, by);
    QFETCH(bool, running);
    QFETCH(int, skips);
    QFETCH(QStringList, launched);
    setEntries({true, true});
    // The stop lands while A runs; [&] captures the local `by`, which outlives the call since
    // start() and the wait happen in this function.
    if (running)
        m_launcher->whileRunning[QStringLiteral("A")] = [&] { m_show->stop(by); };
    else
        m_show->stop(by);

    m_show->start(By::Hand);
    QVERIFY(waitForRunEnd());

    // Only a stop by the opening hours cuts A short; the others let A finish and then end the run
    // before B.
    QCOMPARE(m_launcher->skips, skips);
    QCOMPARE(m_launcher->launched, launched);
    // None of these stops clears the run flag, so later runs stay possible.
    QVERIFY(m_show->flags().runEnabled);
}

void TestShowController::openingHoursHoldWhoAskedLast_data()
{
    QTest::addColumn<QString>("at");
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("status");
    QTest::addColumn<bool>("running");
    // Hours 09:00-18:00 every day; 2026-12-14 is a Monday.
    const QString early = QStringLiteral("2026-12-14T07:00:00");
    const QString late = QStringLiteral("2026-12-14T19:00:00");
    QTest::newRow("idle: the next opening starts the show")
        << early << ""
        << "schedule=on next=2026-12-14T09:00:00+01:00 start" << false;
    QTest::newRow("started by hand before the opening: runs to its end")
        << early << "start hand"
        << "schedule=on next=2026-12-14T18:00:00+01:00 end" << true;
    QTest::newRow("started by a script: as by hand")
        << early << "start script"
        << "schedule=on next=2026-12-14T18:00:00+01:00 end" << true;
    QTest::newRow("started by hand after the day's hours: runs to the next opening's end")
        << late << "start hand"
        << "schedule=on next=2026-12-15T18:00:00+01:00 end" << true;
    QTest::newRow("started at login before the opening: waits for it")
        << early << "start login"
        << "schedule=on next=2026-12-14T09:00:00+01:00 start" << false;
    QTest::newRow("started at login after the day's hours: waits for the next day's")
        << late << "start login"
        << "schedule=on next=2026-12-15T09:00:00+01:00 start" << false;
    QTest::newRow("started at login inside the hours: runs to their end")
        << "2026-12-14T10:00:00"
        << "start login"
        << "schedule=on next=2026-12-14T18:00:00+01:00 end" << true;
    // The pending stop lets the manual run go on; the status already points at the next opening as
    // a start.
    QTest::newRow("stopped by hand: a pending stop waits for the opening")
        << early << "start hand,stop hand"
        << "schedule=on next=2026-12-14T09:00:00+01:00 start" << true;
}

void TestShowController::openingHoursHoldWhoAskedLast()
{
    QFETCH(QString, at);
    QFETCH(QString, command);
    QFETCH(QString, status);
    QFETCH(bool, running);
    m_clock->time = berlinTime(qPrintable(at));
    setEntries({true});
    // A program that runs until the test ends it.
    m_launcher->whileRunning[QStringLiteral("A")] = [] {};
    ScheduleTexts hours;
    hours.enabled = true;
    hours.days.fill(QStringLiteral("09:00-18:00"));
    m_show->setSchedule(hours);
    // Looping keeps a started show active, and the ever-running program keeps A on its first
    // launch until the test stops it.
    m_show->setLoop(true);
    // Hours set inside them start the show themselves, from the event loop.
    QCoreApplication::processEvents();
    // Each command is "verb requester", e.g. "stop hand"; section(u' ', 1) picks the requester's
    // word and the verb's first letters choose start or stop.
    const QMap<QString, By> whom{{"hand", By::Hand}, {"script", By::Script}, {"login", By::Login}};
    for (const QString &each : command.split(u',', Qt::SkipEmptyParts)) {
        const By by = whom.value(each.section(u' ', 1));
        each.startsWith(QLatin1String("start")) ? m_show->start(by) : m_show->stop(by);
    }

    // The status names the next schedule moment with its offset, and whether it is a start or an
    // end.
    QCOMPARE(m_show->status().schedule, status);
    QCOMPARE(m_show->isRunning(), running);

    // Ends the program that would otherwise run forever, so no run outlives the test.
    m_show->stop(By::Hand);
    QVERIFY(waitForRunEnd());
}

void TestShowController::statusFollowsTheRun()
{
    // A is unticked, so B is entry 1 and the only entry launched.
    setEntries({false, true});
    m_show->setLoop(true);
    QSignalSpy running(m_show.get(), &ShowController::runningChanged);
    RunStatus during;
    int marked = -1;
    m_launcher->whileRunning[QStringLiteral("B")] = [&] {
        during = m_show->status();
        // Sampled while B runs, this is the row the playlist marks as playing.
        marked = m_show->playlist().playingEntry();
        m_show->stop(By::Hand);
    };

    m_show->start(By::Hand);
    QVERIFY(waitForRunEnd());

    QCOMPARE(during.state, RunState::Running);
    QCOMPARE(during.entry, 1);
    QCOMPARE(during.path, QStringLiteral("B"));
    QVERIFY(during.since.isValid());
    QCOMPARE(marked, 1);
    // Exactly one change to running and one back: the stop by hand ends the loop after B instead
    // of letting it restart.
    QCOMPARE(running, (QList<QVariantList>{{true}, {false}}));
    const RunStatus after = m_show->status();
    QCOMPARE(after.state, RunState::Idle);
    QCOMPARE(after.entry, -1);
    QVERIFY(after.path.isEmpty());
    QVERIFY(!m_show->nowPlaying());
    QCOMPARE(m_show->playlist().playingEntry(), -1);
    QVERIFY(after.loop);
    // No schedule was set, so the status reports it off.
    QCOMPARE(after.schedule, QStringLiteral("schedule=off"));
}

void TestShowController::eventsReachTheLogBeforeTheViews()
{
    setEntries({true});
    QStringList told;
    // The slot runs when the signal fires and reads the log from disk then, so a passing check
    // shows the line was written before views hear of the event.
    connect(m_show.get(), &ShowController::runEventLogged, this, [&](const RunEvent &event) {
        QFile log(m_dir.filePath(QStringLiteral("run.log")));
        QVERIFY(log.open(QIODevice::ReadOnly));
        const QList<QByteArray> lines = log.readAll().split('\n');
        // The file ends in a newline, so split gives a last empty item and size()-2 picks the last
        // line: "a\nb\n" splits into "a", "b", "".
        QCOMPARE(lines.value(lines.size() - 2), RunLog::line(event));
        // Field 1 of a log line is the event name, which is collected to check the order of
        // events.
        told << QString::fromUtf8(RunLog::line(event).split('\t').value(1));
    });
    m_launcher->whileRunning[QStringLiteral("A")] = [&] { m_show->stop(By::Hand); };

    m_show->start(By::Hand);
    QVERIFY(waitForRunEnd());
    // logQuit writes a quit line, the fourth event expected.
    m_show->logQuit();

    QCOMPARE(told, (QStringList{"launch", "end", "stop", "quit"}));
}

void TestShowController::failedEntryIsMarkedUntilItStarts()
{
    setEntries({true, true});
    m_launcher->failing << QStringLiteral("A");
    // Unattended, the failed start of A does not end the run: B still launches, and the mark can
    // be read while B runs.
    m_show->setUnattended(true);
    const auto failure = [this](int entry) {
        return m_show->playlist().index(entry).data(Playlist::FailureRole).toString();
    };
    QString markWhileBRan;
    m_launcher->whileRunning[QStringLiteral("B")] = [&] {
        markWhileBRan = failure(0);
        // The callback stays set for the second run, so that run also ends when B runs.
        m_show->stop(By::Hand);
    };

    m_show->start(By::Hand);
    QVERIFY(waitForRunEnd());
    QCOMPARE(markWhileBRan, QStringLiteral("No such file or directory"));
    QCOMPARE(failure(0), QStringLiteral("No such file or directory"));
    QVERIFY(failure(1).isEmpty());

    // Mended, it starts, and the mark goes.
    m_launcher->failing.clear();
    // With A no longer failing, a second run starts it and its failure mark is cleared.
    m_show->start(By::Hand);
    QVERIFY(waitForRunEnd());
    QVERIFY(failure(0).isEmpty());
}

// A crash loop's entry is set aside (three quick failures by default),
// marked with the reason and listed by the status; hangs are counted.
void TestShowController::hungAndSetAsideEntriesAreInTheStatus()
{
    setEntries({true, true, true});
    m_show->setLoop(true);
    m_launcher->crashing << QStringLiteral("A");
    m_launcher->hanging << QStringLiteral("C");
    m_launcher->whileRunning[QStringLiteral("B")] = [this] {
        // Traced: rounds one to three each run a crashing A, then B, then a hanging C; A is set
        // aside after its third crash, so round four starts with B, whose fourth launch stops the
        // run before C.
        if (m_launcher->launched.count(QStringLiteral("B")) == 4)
            m_show->stop(By::Hand);
    };

    m_show->start(By::Hand);
    QVERIFY(waitForRunEnd());

    QCOMPARE(m_launcher->launched.count(QStringLiteral("A")), 3);
    const RunStatus status = m_show->status();
    // Only A's index is listed; B ran normally and C hung, which is counted but does not set it
    // aside.
    QCOMPARE(status.setAsideEntries, QList{0});
    QCOMPARE(status.hungCount, 3); // C's fourth run lies after the stop
    const QString mark = m_show->playlist().index(0).data(Playlist::SetAsideRole).toString();
    QVERIFY2(mark.contains(QStringLiteral("3 times in a row")), qPrintable(mark));
    QVERIFY(m_show->playlist().index(1).data(Playlist::SetAsideRole).toString().isEmpty());
    const QByteArray log = readTestFile(m_show->runLogPath());
    QCOMPARE(log.count("\tset-aside\t0\tA\t"), 1);
    // Hung lines carry C's index 2 and its path, one per hang.
    QCOMPARE(log.count("\thung\t2\tC\t"), 3);
}

void TestShowController::backdropProblemGoesToTheLogAlone()
{
    // Spies are created before the call so that any emission at all would be counted.
    QSignalSpy told(m_show.get(), &ShowController::runEventLogged);
    QSignalSpy status(m_show.get(), &ShowController::statusChanged);
    m_show->logBackdropProblem(QStringLiteral("/srv/pic.png"),
                               QStringLiteral("Unsupported image format"));
    const QByteArray log = readTestFile(m_dir.filePath(QStringLiteral("run.log")));
    // The path sits in the log's path field with the entry field empty, and the message is the
    // detail.
    QVERIFY2(log.endsWith("\tbackdrop\t\t/srv/pic.png\t\t\tUnsupported image format\n"),
             log.constData());
    QCOMPARE(told.size(), 0);
    QCOMPARE(status.size(), 0);
}

void TestShowController::loadSettings(const QByteArray &ini)
{
    // Settings, list and ini files are all placed in the temporary directory, away from the user's
    // own settings.
    const SettingsLocation location{m_dir.path(), m_dir.filePath(QStringLiteral("lantora.ini")),
                                    m_dir.filePath(QStringLiteral("list.txt"))};
    // The file is written before the store reads it; the store is built on the location each time,
    // so each call reads the given text afresh.
    writeTestFile(location.iniFilePath, ini);
    SettingsStore store(location);
    store.readIniFile();
    m_show->load(store);
}

// RunLogSize= from the settings: 1 MiB, of which the log fills a tenth.
void TestShowController::storedRoomBoundsTheRunLog()
{
    // RunLogSize is read in MiB from the WBCondition section; lines end in CRLF as the tests'
    // other INI texts do.
    loadSettings("[WBCondition]\r\nRunLogSize=1\r\n");

    const QString log = m_dir.filePath(QStringLiteral("run.log"));
    // A quit line takes some 35 bytes: 10,000 would fill 350 KB.
    for (int i = 0; i < 10000 && !QFile::exists(log + QStringLiteral(".1")); ++i)
        m_show->logQuit();
    QVERIFY(QFile::exists(log + QStringLiteral(".1")));
    // A tenth of 1 MiB is 104857 bytes by integer division; the rotated file must stay at or under
    // it but within 100 bytes, one last line that did not fit.
    QVERIFY(QFileInfo(log + QStringLiteral(".1")).size() <= 1024 * 1024 / 10);
    QVERIFY(QFileInfo(log + QStringLiteral(".1")).size() > 1024 * 1024 / 10 - 100);
}

// `lantora --start` while the add dialog is open: the run goes on beside the
// dialog, and the dialog's own result comes back when the user closes it.
void TestShowController::runStartedInADialogLeavesTheDialogItsResult()
{
    setEntries({true, true});
    m_show->setLoop(true);
    QDialog dialog;
    bool runningWhenClosed = false;
    // Queued with delay zero, the start is processed only once dialog.exec() has entered its own
    // event loop.
    QTimer::singleShot(0, this, [&] { m_show->start(By::Script); });
    // Closed once the show has looped inside the dialog's own loop, however
    // slowly the machine runs.
    QTimer looped;
    connect(&looped, &QTimer::timeout, this, [&] {
        // More than two launches means A and B have run and the loop came back to A, all inside
        // the dialog's loop.
        if (m_launcher->launched.size() <= 2)
            return;
        looped.stop();
        runningWhenClosed = m_show->isRunning();
        // done(42) ends exec() with that code, which must come back unchanged despite the run
        // started meanwhile.
        dialog.done(42);
    });
    // Checked every 10 ms, so the dialog closes only after the loop, however slow the machine.
    looped.start(10);

    QCOMPARE(dialog.exec(), 42);

    QVERIFY(runningWhenClosed);
    QVERIFY(m_show->isRunning());
    m_show->stop(By::Hand);
    QVERIFY(waitForRunEnd());
}

// The list lost the position the run was at: the error is told, and Start
// stays disabled until a Stop, as for a run cut short.
void TestShowController::runEndedByAnErrorIsTold()
{
    setEntries({true, true});
    QSignalSpy failed(m_show.get(), &ShowController::runFailed);
    // Clearing the list while A runs leaves the run with no entry to go on to, which ends it with
    // an error.
    m_launcher->whileRunning[QStringLiteral("A")] = [&] { m_show->playlist().clear(); };

    m_show->start(By::Hand);
    QVERIFY(waitForRunEnd());

    QCOMPARE(failed.size(), 1);
    // The expected text is the error message in full, with its number in parentheses.
    QCOMPARE(failed.first().first().toString(),
             QStringLiteral("リストのインデックスが範囲を超えています (1)"));
    // Start stays disabled after the failed run until the stop by hand below.
    QVERIFY(!m_show->isStartEnabled());
    m_show->stop(By::Hand);
    QVERIFY(m_show->isStartEnabled());
}

void TestShowController::screenIsHeldWhileARunIsActive_data()
{
    QTest::addColumn<bool>("keepAwake");
    QTest::addColumn<AwakeRoutes>("routes");
    QTest::addColumn<QStringList>("journal");
    QTest::addColumn<QString>("statusDuring"); // the routes, or why none
    QTest::addColumn<QByteArray>("logged");    // the awake line's detail; none when empty
    // Routes that took may come with a reason about one that failed; with no route only the reason
    // is given.
    const AwakeRoutes two{{"screensaver", "dpms"}, "portal: ServiceUnknown"};
    const AwakeRoutes none{{}, "x11: no X11 display; session bus: not connected"};
    // The journal shows the hold before A runs and the release after, whatever routes took.
    QTest::newRow("held by the routes that took")
        << true << two << QStringList{"hold", "A runs", "release"} << "screensaver,dpms"
        << QByteArray("screensaver,dpms");
    QTest::newRow("no route took: the run goes on and says why")
        << true << none << QStringList{"hold", "A runs", "release"}
        << "x11: no X11 display; session bus: not connected"
        << QByteArray("none reason=x11: no X11 display; session bus: not connected");
    // With Keep awake off nothing is held, the status says "off" and no awake line is logged.
    QTest::newRow("Keep awake off: nothing held")
        << false << two << QStringList{"A runs"} << "off" << QByteArray();
}

void TestShowController::screenIsHeldWhileARunIsActive()
{
    QFETCH(bool, keepAwake);
    QFETCH(AwakeRoutes, routes);
    QFETCH(QStringList, journal);
    QFETCH(QString, statusDuring);
    QFETCH(QByteArray, logged);
    setEntries({true});
    // Set before start, since hold() reports the routes to the controller as soon as it is called.
    m_awake->routes = routes;
    m_show->setKeepAwake(keepAwake);
    RunStatus during;
    m_launcher->whileRunning[QStringLiteral("A")] = [&] {
        m_screenJournal << QStringLiteral("A runs");
        during = m_show->status();
    };
    // Nothing is held, nor told, before the run.
    QVERIFY(m_show->status().awakeReason.isEmpty());

    m_show->start(By::Hand);
    QVERIFY(waitForRunEnd());

    QCOMPARE(m_screenJournal, journal);
    // The status gives the routes joined with commas when there are any, and the reason otherwise.
    QCOMPARE(during.awakeRoutes.isEmpty() ? during.awakeReason : during.awakeRoutes.join(u','),
             statusDuring);
    QCOMPARE(loggedDetails("awake"),
             logged.isEmpty() ? QStringList() : QStringList{QString::fromUtf8(logged)});
    // After the run both fields are empty again, as before it.
    QVERIFY(m_show->status().awakeReason.isEmpty());
    QVERIFY(m_show->status().awakeRoutes.isEmpty());
}

void TestShowController::keepAwakeTurnedDuringARun()
{
    setEntries({true});
    QSignalSpy options(m_show.get(), &ShowController::optionsChanged);
    m_launcher->whileRunning[QStringLiteral("A")] = [this] {
        // Turning the option off mid-run releases the screen at once and turning it on holds it
        // again, giving the journal's middle release and hold.
        m_show->setKeepAwake(false);
        m_show->setKeepAwake(true);
    };

    m_show->start(By::Hand);
    QVERIFY(waitForRunEnd());

    QCOMPARE(m_screenJournal, (QStringList{"hold", "release", "hold", "release"}));
    // One options change is signalled per toggle.
    QCOMPARE(options.size(), 2);
}

void TestShowController::displayFollowsTheOpeningHours_data()
{
    QTest::addColumn<QByteArray>("ini");
    QTest::addColumn<QString>("route"); // none when empty
    QTest::addColumn<QStringList>("journal");
    QTest::addColumn<QStringList>("logged"); // the display lines' details
    // From 09:00: display on, then hold for the run; at 18:00 the run releases and the display
    // goes off; at the next opening the display comes on before the hold.
    const QStringList switched{"display on",  "hold",       "release",
                               "display off", "display on", "hold"};
    QTest::newRow("off after the show, on before it")
        << QByteArray("[Schedule]\r\nDisplayOff=1\r\n") << "dpms" << switched
        << QStringList{"on route=dpms", "off route=dpms", "on route=dpms"};
    // The failed switches still reach the journal, but only one unknown line with the reason is
    // logged.
    QTest::newRow("no route: said once")
        << QByteArray("[Schedule]\r\nDisplayOff=1\r\n") << "" << switched
        << QStringList{"unknown route=none reason=no X11 display"};
    QTest::newRow("not asked for: left alone")
        << QByteArray() << "dpms" << QStringList{"hold", "release", "hold"} << QStringList();
}

// Hours 09:00-18:00 every day; 2026-12-14 is a Monday, the clock starts at 07:00.
void TestShowController::displayFollowsTheOpeningHours()
{
    QFETCH(QByteArray, ini);
    QFETCH(QString, route);
    QFETCH(QStringList, journal);
    QFETCH(QStringList, logged);
    loadSettings(ini);
    m_display->route = route;
    setEntries({true});
    m_show->setLoop(true);
    m_launcher->runMs = 20;
    ScheduleTexts hours;
    hours.enabled = true;
    hours.days.fill(QStringLiteral("09:00-18:00"));
    m_show->setSchedule(hours);
    // Runs the work setSchedule queues; at 07:00, outside the hours, neither screen nor display is
    // touched.
    QCoreApplication::processEvents();
    QVERIFY(m_screenJournal.isEmpty());

    m_clock->runUntil(berlinTime("2026-12-14T09:00:00"));
    // QTRY_VERIFY polls with the event loop turning, since the scheduled start happens there.
    QTRY_VERIFY(m_show->isRunning());
    m_clock->runUntil(berlinTime("2026-12-14T18:00:00"));
    QTRY_VERIFY(!m_show->isRunning());
    m_clock->runUntil(berlinTime("2026-12-15T09:00:00"));
    QTRY_VERIFY(m_show->isRunning());

    QCOMPARE(m_screenJournal, journal);
    QCOMPARE(loggedDetails("display"), logged);
    m_show->stop(By::Hand);
    QVERIFY(waitForRunEnd());
}

void TestShowController::displayComesOnForAShowStartedAfterHours()
{
    loadSettings("[Schedule]\r\nDisplayOff=1\r\n");
    setEntries({true});
    m_launcher->whileRunning[QStringLiteral("A")] = [this] {
        m_screenJournal << QStringLiteral("A runs");
    };
    ScheduleTexts hours;
    hours.enabled = true;
    hours.days.fill(QStringLiteral("09:00-18:00"));
    m_show->setSchedule(hours);
    // Moving past 09:00 starts the show and the 18:00 end turns the display off after the run.
    m_clock->runUntil(berlinTime("2026-12-14T18:00:00"));
    QTRY_COMPARE(m_screenJournal.last(), QStringLiteral("display off"));
    QVERIFY(waitForRunEnd());
    // Only the manual run after hours is compared below.
    m_screenJournal.clear();

    m_clock->runUntil(berlinTime("2026-12-14T19:00:00"));
    m_show->start(By::Hand);
    QVERIFY(waitForRunEnd());

    // A start by hand outside the hours turns the display back on before the screen is held.
    QCOMPARE(m_screenJournal, (QStringList{"display on", "hold", "A runs", "release"}));
}

void TestShowController::inputHoldsTheLimitAndTheHoursButNoSkip_data()
{
    QTest::addColumn<By>("by");
    QTest::addColumn<bool>("stop"); // else a skip
    // A skip ends the entry at once despite the hold; an end by the opening hours waits until the
    // hold is over.
    QTest::addColumn<int>("skipsAtOnce");
    QTest::newRow("skip by hand") << By::Hand << false << 1;
    QTest::newRow("skip by a script") << By::Script << false << 1;
    QTest::newRow("the opening hours end the show") << By::Schedule << true << 0;
}

void TestShowController::inputHoldsTheLimitAndTheHoursButNoSkip()
{
    QFETCH(By, by);
    QFETCH(bool, stop);
    QFETCH(int, skipsAtOnce);
    setEntries({true});
    // A 10 s limit on the one entry and a 1 s hold on input; the program runs long enough for the
    // hold to end while it still runs.
    m_show->playlist().setTimeLimit(0, std::chrono::seconds(10));
    m_show->setHoldOnInput(std::chrono::seconds(1));
    m_launcher->runMs = 3000;
    m_show->start(By::Hand);
    QVERIFY(m_input->watching);

    m_input->give();
    QCOMPARE(m_show->status().held, QStringLiteral("yes"));
    // Input during the entry pauses the launcher's limit.
    QCOMPARE(m_launcher->limitHolds, QStringList{"pause"});
    stop ? m_show->stop(by) : m_show->skip(by);
    QCOMPARE(m_launcher->skips, skipsAtOnce);

    // A second after the input the hold is over: the limit goes on with
    // what it had left when the input came, at once after the start.
    QTRY_COMPARE(m_show->status().held, QStringLiteral("no"));
    QCOMPARE(m_launcher->skips, 1);
    QCOMPARE(m_launcher->limitHolds.size(), 2);
    // The second hold record is the resume, with the milliseconds left as its second word, e.g.
    // "resume 9990" gives 9990.
    const int left = m_launcher->limitHolds.at(1).section(u' ', 1).toInt();
    // The input came right after the start, so nearly all of the 10 s limit is left.
    QVERIFY2(left > 9900 && left <= 10000, qPrintable(m_launcher->limitHolds.at(1)));
    QVERIFY(waitForRunEnd());
    // Input stops being watched once the run has ended.
    QVERIFY(!m_input->watching);
    const QString log = QString::fromUtf8(readTestFile(m_dir.filePath("run.log")));
    const QRegularExpression interaction(
        QStringLiteral(R"(\tinteraction\t0\tA\t\t\tstart=\S+ duration=0\.\d{3}s\n)"));
    QVERIFY2(interaction.match(log).hasMatch(), qPrintable(log));
}

QTEST_MAIN(TestShowController)
#include "tst_show_controller.moc"
