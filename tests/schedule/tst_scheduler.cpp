/*
 * Tests the Scheduler against a fake clock set to Berlin time. Each row is a script of timed
 * steps: switching the week's hours on or off, a hand start or stop, the show ending by itself,
 * waiting, or setting the clock. The Rig logs every start and end the scheduler signals as day,
 * wall time and zone. It also keeps the running flag that the scheduler reads through its
 * callback, so a run that ends by itself is modelled by the test alone. Boundary rows cover the
 * nights the clocks change, clock jumps and sleep; other rows check how long a hand action holds;
 * the status rows compare the scheduler's one-line status.
 */
#include "schedule/FakeClock.h"
#include "schedule/Scheduler.h"

#include <QTest>

namespace {

// Every wall time in the steps and in the logged events is read in this zone.
const QTimeZone Berlin = FakeClock::Berlin;

// A week of opening hours, Monday first; Wednesday closed.
OpeningHours week()
{
    ScheduleTexts texts;
    // The days run Monday to Sunday, and a comma separates two openings. Friday's and Saturday's
    // late openings run past midnight. On the spring-forward night 02:15 does not exist, so the
    // first boundaries row expects Saturday's opening to end at Sun 03:00 CEST.
    texts.days = {"09:00-12:00,13:00-18:30", "09:00-18:00", "", "09:00-18:00", "20:00-02:00",
                  "10:00-16:00,22:00-02:15", "03:30-05:00"};
    // A fresh week is built for each "on" step, so every such step installs the same hours.
    return OpeningHours::fromTexts(texts);
}

// A time in Berlin; one without an offset is read as Berlin's wall time.
QDateTime berlinTime(const QString &text)
{
    const QDateTime time = QDateTime::fromString(text, Qt::ISODate);
    if (!time.isValid())
        qFatal("not a time: %s", qPrintable(text));
    // Only a time without an offset is placed in Berlin. A text with an offset keeps it, which is
    // how "02:20:00+01:00" names the second 02:20 of the fall-back night, something a wall time
    // alone cannot do.
    return time.timeSpec() == Qt::LocalTime ? QDateTime(time.date(), time.time(), Berlin) : time;
}

// The scheduler with a show that runs while started, and a record of what the
// schedule did to it.
class Rig
{
public:
    // The callback reads `running` only when the scheduler calls it. `clock` and `running` are
    // declared before `scheduler`, so both exist when the scheduler is built with them.
    Rig() : scheduler(clock, [this] { return running; })
    {
        // A signalled start marks the show as running and logs, for example, "start Mon 09:00
        // CET".
        QObject::connect(&scheduler, &Scheduler::startShow, [this] {
            running = true;
            events << QStringLiteral("start ") + whenText();
        });
        // Ending a show that does not run changes nothing the test could see.
        QObject::connect(&scheduler, &Scheduler::endShow, [this] {
            if (running)
                events << QStringLiteral("end ") + whenText();
            running = false;
        });
    }

    // Steps "<time> <what>": "on" and "off" switch the week's hours on and off;
    // "start" and "stop" are the actions chosen by hand; "ends" is the run ending
    // by itself; "wait" lets the time pass; "set" sets the clock (forward or back).
    void play(const QStringList &steps)
    {
        // Each step is "<time> <what>"; a step without a space would make parts.at(1) fail.
        for (const QString &step : steps) {
            const QStringList parts = step.split(QLatin1Char(' '));
            const QDateTime time = berlinTime(parts.at(0));
            const QString &what = parts.at(1);
            // "set" moves the clock without running it, so boundaries that the jump passes over
            // are not fired one by one; the "asleep" row expects no end at Mon 18:30.
            if (what == QLatin1String("set")) {
                clock.setTo(time);
                continue;
            }
            // Every other step first runs the clock up to its time, so anything due before it
            // fires in order, and the action then happens at that moment.
            clock.runUntil(time);
            if (what == QLatin1String("on")) {
                scheduler.setHours(week());
            } else if (what == QLatin1String("off")) {
                scheduler.setHours(std::nullopt);
            } else if (what == QLatin1String("start")) {
                // A hand start is not signalled through startShow, so the test sets `running`
                // itself; the rows with a hand start therefore log only the end.
                scheduler.startedByHand();
                running = true;
            } else if (what == QLatin1String("stop")) {
                scheduler.stoppedByHand();
                running = false;
            } else if (what == QLatin1String("ends")) {
                // Only the flag changes, and the scheduler is not told; it can see this only
                // through the callback.
                running = false;
            } else if (what != QLatin1String("wait")) {
                qFatal("no such step: %s", qPrintable(step));
            }
        }
    }

    FakeClock clock;
    // Whether the show runs as the test models it, set by the signal handlers and by the hand
    // steps.
    bool running = false;
    Scheduler scheduler;
    // Each start and end in the order the scheduler signalled it.
    QStringList events;

private:
    // The zone named by its offset: systems spell its abbreviation differently
    // (Windows says "W. Europe Standard Time").
    QString whenText() const
    {
        // The fake clock's current moment, shown in Berlin.
        const QDateTime local = clock.time.toTimeZone(Berlin);
        return local.toString(QStringLiteral("ddd HH:mm ")) +
               (local.offsetFromUtc() == 3600 ? QStringLiteral("CET") : QStringLiteral("CEST"));
    }
};

} // namespace

class TestScheduler : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void boundaries_data();
    void boundaries();
    void peopleWinUntilTheNextBoundary_data();
    void peopleWinUntilTheNextBoundary();
    void statusLine_data();
    void statusLine();

private:
    void addScriptColumns();
    void playScript();
};

void TestScheduler::initTestCase()
{
    // Without zone data the Berlin zone is invalid and every expected time would be wrong, so the
    // run stops here with the reason.
    QVERIFY2(Berlin.isValid(), "the time zone data (tzdata) is missing");
}

// The two script tables share these columns, and playScript fetches them by name.
void TestScheduler::addScriptColumns()
{
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QStringList>("events");
}

void TestScheduler::playScript()
{
    QFETCH(QStringList, steps);
    QFETCH(QStringList, events);
    // Each row gets a new Rig, so no clock, hours or events carry over from an earlier row.
    Rig rig;
    rig.play(steps);
    QCOMPARE(rig.events, events);
}

void TestScheduler::boundaries_data()
{
    addScriptColumns();
    // The week of 25 March 2024 ends with the spring-forward night.
    QTest::newRow("a week, spring forward at its end")
        << QStringList{"2024-03-25T08:00 on", "2024-04-01T00:00 wait"}
        << QStringList{"start Mon 09:00 CET", "end Mon 12:00 CET",   "start Mon 13:00 CET",
                       "end Mon 18:30 CET",   "start Tue 09:00 CET", "end Tue 18:00 CET",
                       "start Thu 09:00 CET", "end Thu 18:00 CET",   "start Fri 20:00 CET",
                       "end Sat 02:00 CET",   "start Sat 10:00 CET", "end Sat 16:00 CET",
                       "start Sat 22:00 CET", "end Sun 03:00 CEST",  "start Sun 03:30 CEST",
                       "end Sun 05:00 CEST"};
    // The wait runs through the first 02:15 (CEST), where Saturday's opening ends, and on past the
    // repeated 02:15 in CET, which must not end it a second time. Sunday's 03:30 opening is then
    // already in CET.
    QTest::newRow("fall back: the hour shown twice ends nothing twice")
        << QStringList{"2024-10-26T21:00 on", "2024-10-27T02:20:00+01:00 wait",
                       "2024-10-27T02:20:00+01:00 set", "2024-10-27T06:00 wait"}
        << QStringList{"start Sat 22:00 CEST", "end Sun 02:15 CEST", "start Sun 03:30 CET",
                       "end Sun 05:00 CET"};
    QTest::newRow("program start inside the hours")
        << QStringList{"2024-03-26T10:00 on", "2024-03-26T19:00 wait"}
        << QStringList{"start Tue 10:00 CET", "end Tue 18:00 CET"};
    // Setting the clock from Tue 10:00 back to 08:30 leaves the 09:00-18:00 opening, so the show
    // ends at 08:30 and starts again at 09:00.
    QTest::newRow("clock set back out of the hours")
        << QStringList{"2024-03-26T10:00 on", "2024-03-26T08:30 set", "2024-03-26T09:30 wait"}
        << QStringList{"start Tue 10:00 CET", "end Tue 08:30 CET", "start Tue 09:00 CET"};
    // 09:30 is still inside the same Tuesday opening, so nothing new happens.
    QTest::newRow("clock set back inside the same opening")
        << QStringList{"2024-03-26T10:00 on", "2024-03-26T09:30 set", "2024-03-26T11:00 wait"}
        << QStringList{"start Tue 10:00 CET"};
    QTest::newRow("clock set forward into the hours")
        << QStringList{"2024-03-25T07:00 on", "2024-03-25T10:00 set"}
        << QStringList{"start Mon 10:00 CET"};
    // Switching on at Mon 17:00 starts the show inside 13:00-18:30. The jump to Tue 10:00 passes
    // the Mon 18:30 end and the Tue 09:00 start and lands inside the hours, so the show keeps
    // running until Tue 18:00.
    QTest::newRow("asleep over an end and a start: the show runs on")
        << QStringList{"2024-03-25T17:00 on", "2024-03-26T10:00 set", "2024-03-26T19:00 wait"}
        << QStringList{"start Mon 17:00 CET", "end Tue 18:00 CET"};
    // The jump lands outside the hours, so the end is logged at the new time, 20:00, not at 18:30.
    QTest::newRow("waking after the hours")
        << QStringList{"2024-03-25T17:00 on", "2024-03-25T20:00 set"}
        << QStringList{"start Mon 17:00 CET", "end Mon 20:00 CET"};
}

void TestScheduler::boundaries()
{
    playScript();
}

void TestScheduler::peopleWinUntilTheNextBoundary_data()
{
    addScriptColumns();
    // With the show stopped by hand, the 12:00 end finds nothing running, so the endShow handler
    // logs nothing; the next start comes at 13:00.
    QTest::newRow("hand Stop inside the hours holds until the next opening")
        << QStringList{"2024-03-25T10:00 on", "2024-03-25T10:30 stop", "2024-03-25T14:00 wait"}
        << QStringList{"start Mon 10:00 CET", "start Mon 13:00 CET"};
    QTest::newRow("hand Stop and Start inside the hours")
        << QStringList{"2024-03-25T10:00 on", "2024-03-25T10:10 stop", "2024-03-25T10:20 start",
                       "2024-03-25T12:30 wait"}
        << QStringList{"start Mon 10:00 CET", "end Mon 12:00 CET"};
    QTest::newRow("hand Start before the day's opening runs until it ends")
        << QStringList{"2024-03-25T07:00 on", "2024-03-25T07:30 start", "2024-03-25T12:30 wait"}
        << QStringList{"end Mon 12:00 CET"};
    // After a hand start at Mon 19:30, Tuesday's 09:00 start is not signalled because the show
    // already runs; it ends at Tuesday's 18:00.
    QTest::newRow("hand Start after the day's last opening runs until the next one ends")
        << QStringList{"2024-03-25T19:00 on", "2024-03-25T19:30 start", "2024-03-26T19:00 wait"}
        << QStringList{"end Tue 18:00 CET"};
    // Wednesday is closed, so the hand-started show runs on to the end of Thursday's opening.
    QTest::newRow("hand Start on a closed day runs until the next opening ends")
        << QStringList{"2024-03-27T10:00 on", "2024-03-27T10:30 start", "2024-03-28T19:00 wait"}
        << QStringList{"end Thu 18:00 CET"};
    // Because the hand-started run ended by itself at 20:00, Tuesday's opening starts the show
    // again.
    QTest::newRow("a hand-started show that ended gives the next opening back")
        << QStringList{"2024-03-25T19:00 on", "2024-03-25T19:30 start", "2024-03-25T20:00 ends",
                       "2024-03-26T19:00 wait"}
        << QStringList{"start Tue 09:00 CET", "end Tue 18:00 CET"};
    // The start comes before any hours are set. Switching the hours on at 07:30, outside them,
    // does not end the show; it ends only at 12:00.
    QTest::newRow("hours switched on outside them leave a running show to their next end")
        << QStringList{"2024-03-25T07:00 start", "2024-03-25T07:30 on", "2024-03-25T12:30 wait"}
        << QStringList{"end Mon 12:00 CET"};
    // Switching the hours off at 11:00 does not end the running show, and no later boundary fires.
    QTest::newRow("hours switched off do nothing more")
        << QStringList{"2024-03-25T10:00 on", "2024-03-25T11:00 off", "2024-03-26T19:00 wait"}
        << QStringList{"start Mon 10:00 CET"};
}

void TestScheduler::peopleWinUntilTheNextBoundary()
{
    playScript();
}

void TestScheduler::statusLine_data()
{
    // These rows compare the status text instead of the logged events.
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QString>("status");

    // With no steps, hours were never set.
    QTest::newRow("off") << QStringList{} << "schedule=off";
    // The status names the next boundary as an ISO time with its offset and says whether it is a
    // start or an end.
    QTest::newRow("closed") << QStringList{"2024-03-25T07:00 on"}
                            << "schedule=on next=2024-03-25T09:00:00+01:00 start";
    QTest::newRow("open, running")
        << QStringList{"2024-03-25T10:00 on"} << "schedule=on next=2024-03-25T12:00:00+01:00 end";
    QTest::newRow("open, stopped by hand")
        << QStringList{"2024-03-25T10:00 on", "2024-03-25T10:30 stop"}
        << "schedule=on next=2024-03-25T13:00:00+01:00 start";
    QTest::newRow("hand Start before the day's opening")
        << QStringList{"2024-03-25T07:00 on", "2024-03-25T07:30 start"}
        << "schedule=on next=2024-03-25T12:00:00+01:00 end";
    // This matches the events of the row with a hand start at Mon 19:30: the next boundary is
    // Tuesday's 18:00 end.
    QTest::newRow("hand Start with no opening left that day")
        << QStringList{"2024-03-25T19:00 on", "2024-03-25T19:30 start"}
        << "schedule=on next=2024-03-26T18:00:00+01:00 end";
    // Saturday's opening ends at a 02:15 that the spring-forward night skips, so the next end
    // shown is 03:00+02:00.
    QTest::newRow("over the spring-forward night")
        << QStringList{"2024-03-30T23:00 on"} << "schedule=on next=2024-03-31T03:00:00+02:00 end";
}

void TestScheduler::statusLine()
{
    QFETCH(QStringList, steps);
    QFETCH(QString, status);
    Rig rig;
    rig.play(steps);
    QCOMPARE(rig.scheduler.statusText(), status);
}

QTEST_GUILESS_MAIN(TestScheduler)
#include "tst_scheduler.moc"
