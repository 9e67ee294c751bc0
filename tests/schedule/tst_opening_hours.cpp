/*
 * Tests OpeningHours: reading a day's text of comma-separated HH:MM-HH:MM ranges, formatting it
 * back, and answering at a moment whether hours are open and where the next boundary lies. The
 * answers are checked in the Berlin zone, across its spring-forward and fall-back nights. hoursOf
 * builds a week from up to seven day texts, Monday first, and aborts if any does not read.
 * describe turns the answer into text with local ISO times, so each row compares one string.
 */
#include "schedule/OpeningHours.h"

#include <QTest>

// The local time of the tests: a zone with a spring-forward and a fall-back night.
const QTimeZone Berlin("Europe/Berlin");

// initTestCase runs once before the others; the rest each check one part of OpeningHours.
class TestOpeningHours : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void parseDay_data();
    void parseDay();
    void week_data();
    void week();
    void timesTheClockSkipsOrShowsTwice_data();
    void timesTheClockSkipsOrShowsTwice();
    void wholeWeekNeverCloses();
    void unreadablePartsAreIgnored();
};

namespace {

// Days past the given strings keep their default text; a day index lands in ignored when part of
// its text does not read.
OpeningHours hoursOf(const QStringList &days)
{
    ScheduleTexts texts;
    for (int day = 0; day < days.size(); ++day)
        texts.days.at(day) = days.at(day);
    QList<int> ignored;
    const OpeningHours hours = OpeningHours::fromTexts(texts, &ignored);
    if (!ignored.isEmpty())
        qFatal("a test's hours do not read");
    return hours;
}

QString localText(const QDateTime &moment)
{
    // Shown in Berlin time with its offset, so the same wall time before and after a fall-back
    // reads differently.
    return moment.toTimeZone(Berlin).toString(Qt::ISODate);
}

// The state at `moment` as "open" or "closed", and the next boundary.
QString describe(const HoursAt &at)
{
    if (at.isOpen())
        return QStringLiteral("open, ends ") + localText(at.current->end);
    // No next opening is shown as "never".
    return QStringLiteral("closed, opens ") +
           (at.next ? localText(at.next->start) : QStringLiteral("never"));
}

} // namespace

void TestOpeningHours::initTestCase()
{
    // Every Berlin moment below depends on the zone data, so a missing zone stops the suite here.
    QVERIFY2(Berlin.isValid(), "the time zone data (tzdata) is missing");
}

void TestOpeningHours::parseDay_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("reads");
    // plain is formatDay's output: two-digit hours, no spaces.
    QTest::addColumn<QString>("plain");

    QTest::newRow("two ranges") << "09:00-12:00,13:00-18:30" << true << "09:00-12:00,13:00-18:30";
    QTest::newRow("spaces and one-digit hours")
        << " 9:00 - 12:00 , 13:00-18:30 " << true << "09:00-12:00,13:00-18:30";
    QTest::newRow("no hours") << "" << true << "";
    QTest::newRow("blank") << "   " << true << "";
    // An end earlier than the start runs past midnight.
    QTest::newRow("past midnight") << "20:00-02:00" << true << "20:00-02:00";
    QTest::newRow("to the end of the day") << "18:00-24:00" << true << "18:00-24:00";
    QTest::newRow("all day") << "00:00-24:00" << true << "00:00-24:00";
    // 24:00 reads only as an end.
    QTest::newRow("24:00 as a start") << "24:00-02:00" << false << "";
    QTest::newRow("same start and end") << "09:00-09:00" << false << "";
    QTest::newRow("hours only") << "9-17" << false << "";
    QTest::newRow("minute 60") << "09:60-10:00" << false << "";
    QTest::newRow("hour 25") << "09:00-25:00" << false << "";
    // One bad piece makes parseDay reject the whole text.
    QTest::newRow("trailing comma") << "09:00-12:00," << false << "";
    QTest::newRow("word") << "always" << false << "";
}

void TestOpeningHours::parseDay()
{
    QFETCH(QString, text);
    QFETCH(bool, reads);
    QFETCH(QString, plain);

    // An empty optional means the text did not read; empty or blank text reads as no ranges.
    const auto ranges = OpeningHours::parseDay(text);
    QCOMPARE(ranges.has_value(), reads);
    if (reads)
        QCOMPARE(OpeningHours::formatDay(*ranges), plain);
}

void TestOpeningHours::week_data()
{
    QTest::addColumn<QString>("moment");
    QTest::addColumn<QString>("expected");

    // The week of 25 March 2024 ends with the spring-forward night (Sunday 02:00
    // CET becomes 03:00 CEST); the week of 21 October 2024 with the fall-back
    // night (Sunday 03:00 CEST becomes 02:00 CET).
    QTest::newRow("Monday before the first range") << "2024-03-25T08:00:00+01:00"
                                                   << "closed, opens 2024-03-25T09:00:00+01:00";
    QTest::newRow("inside the first of two ranges") << "2024-03-25T10:00:00+01:00"
                                                    << "open, ends 2024-03-25T12:00:00+01:00";
    QTest::newRow("between two ranges") << "2024-03-25T12:30:00+01:00"
                                        << "closed, opens 2024-03-25T13:00:00+01:00";
    // A start is open at once, and an end is closed (rows above and below), so each range is
    // half-open.
    QTest::newRow("at a start") << "2024-03-25T13:00:00+01:00"
                                << "open, ends 2024-03-25T18:30:00+01:00";
    QTest::newRow("at an end") << "2024-03-25T18:30:00+01:00"
                               << "closed, opens 2024-03-26T09:00:00+01:00";
    QTest::newRow("empty Wednesday") << "2024-03-27T12:00:00+01:00"
                                     << "closed, opens 2024-03-28T09:00:00+01:00";
    QTest::newRow("Friday evening") << "2024-03-29T19:00:00+01:00"
                                    << "closed, opens 2024-03-29T20:00:00+01:00";
    // Friday's 20:00-02:00 is still open early on Saturday.
    QTest::newRow("Friday's range past midnight") << "2024-03-30T01:00:00+01:00"
                                                  << "open, ends 2024-03-30T02:00:00+01:00";
    QTest::newRow("after Friday's range") << "2024-03-30T03:00:00+01:00"
                                          << "closed, opens 2024-03-30T10:00:00+01:00";
    // Saturday's 22:00-02:15 ends at a wall time the clock skips, so the range ends at the jump,
    // 03:00 at +02:00.
    QTest::newRow("spring forward: an end in the skipped hour")
        << "2024-03-31T01:30:00+01:00"
        << "open, ends 2024-03-31T03:00:00+02:00";
    QTest::newRow("spring forward: after the jump") << "2024-03-31T03:00:00+02:00"
                                                    << "closed, opens 2024-03-31T03:30:00+02:00";
    QTest::newRow("Sunday to Monday") << "2024-03-31T06:00:00+02:00"
                                      << "closed, opens 2024-04-01T09:00:00+02:00";
    QTest::newRow("fall back: an end in the hour shown twice, first time")
        << "2024-10-27T02:10:00+02:00"
        << "open, ends 2024-10-27T02:15:00+02:00";
    // The range already ended at the first 02:15, so the second one does not reopen it.
    QTest::newRow("fall back: the same end, second time")
        << "2024-10-27T02:10:00+01:00"
        << "closed, opens 2024-10-27T03:30:00+01:00";
}

void TestOpeningHours::week()
{
    QFETCH(QString, moment);
    QFETCH(QString, expected);

    // Monday first; Wednesday has no hours.
    const OpeningHours hours = hoursOf({"09:00-12:00,13:00-18:30", "09:00-18:00", "", "09:00-18:00",
                                        "20:00-02:00", "10:00-16:00,22:00-02:15", "03:30-05:00"});
    QCOMPARE(describe(hours.at(QDateTime::fromString(moment, Qt::ISODate), Berlin)), expected);
}

void TestOpeningHours::timesTheClockSkipsOrShowsTwice_data()
{
    QTest::addColumn<QString>("sunday");
    QTest::addColumn<QString>("moment");
    QTest::addColumn<QString>("expected");

    QTest::newRow("a skipped start comes with the jump")
        << "02:30-05:00"
        << "2024-03-31T01:59:00+01:00"
        << "closed, opens 2024-03-31T03:00:00+02:00";
    QTest::newRow("a start shown twice, before the first time")
        << "02:30-05:00"
        << "2024-10-27T02:20:00+02:00"
        << "closed, opens 2024-10-27T02:30:00+02:00";
    // The range opened at the first 02:30, so before the second 02:30 it is already open.
    QTest::newRow("a start shown twice, before the second time: still open")
        << "02:30-05:00"
        << "2024-10-27T02:20:00+01:00"
        << "open, ends 2024-10-27T05:00:00+01:00";
    QTest::newRow("a range wholly in the skipped hour never opens")
        << "02:10-02:50"
        << "2024-03-31T01:00:00+01:00"
        << "closed, opens 2024-04-07T02:10:00+02:00";
    QTest::newRow("a range in the hour shown twice, first time")
        << "02:10-02:50"
        << "2024-10-27T02:30:00+02:00"
        << "open, ends 2024-10-27T02:50:00+02:00";
    QTest::newRow("a range in the hour shown twice, second time: once only")
        << "02:10-02:50"
        << "2024-10-27T02:30:00+01:00"
        << "closed, opens 2024-11-03T02:10:00+01:00";
    QTest::newRow("ranges that meet at the jump make one opening")
        << "01:00-02:15,02:45-05:00"
        << "2024-03-31T01:30:00+01:00"
        << "open, ends 2024-03-31T05:00:00+02:00";
}

void TestOpeningHours::timesTheClockSkipsOrShowsTwice()
{
    QFETCH(QString, sunday);
    QFETCH(QString, moment);
    QFETCH(QString, expected);

    const OpeningHours hours = hoursOf({"", "", "", "", "", "", sunday});
    QCOMPARE(describe(hours.at(QDateTime::fromString(moment, Qt::ISODate), Berlin)), expected);
}

void TestOpeningHours::wholeWeekNeverCloses()
{
    // Seven whole days meet at every midnight, so no boundary exists.
    const OpeningHours hours = hoursOf(QStringList(7, QStringLiteral("00:00-24:00")));
    const HoursAt at =
        hours.at(QDateTime::fromString("2024-03-31T02:30:00+01:00", Qt::ISODate), Berlin);
    QVERIFY(at.isOpen());
    // Invalid start and end mean the current opening has no ends, and there is no next one.
    QVERIFY(!at.current->start.isValid());
    QVERIFY(!at.current->end.isValid());
    QVERIFY(!at.next);
}

void TestOpeningHours::unreadablePartsAreIgnored()
{
    ScheduleTexts texts;
    // Day 1 is only "9-17", which does not read; day 6 mixes a good range with two bad pieces.
    texts.days = {"09:00-17:00", "9-17", "", "", "", "", "10:00-11:00, x ,12:00-12:00"};
    QList<int> ignored;
    const OpeningHours hours = OpeningHours::fromTexts(texts, &ignored);
    // Indexes of days with any unreadable part, in order.
    QCOMPARE(ignored, (QList<int>{1, 6}));
    // TimeRange holds minutes from midnight: 9 * 60 = 540 to 17 * 60 = 1020.
    QCOMPARE(hours.day(0), (QList<TimeRange>{{9 * 60, 17 * 60}}));
    QVERIFY(hours.day(1).isEmpty());
    // One piece that does not read leaves the others of its day.
    QCOMPARE(hours.day(6), (QList<TimeRange>{{10 * 60, 11 * 60}}));
    // Unreadable pieces come back trimmed: " x " gives "x", and 12:00-12:00 is rejected for equal
    // start and end.
    QCOMPARE(OpeningHours::readDay(texts.days.at(6)).unreadable, (QStringList{"x", "12:00-12:00"}));
}

// The moc include gives this file's Q_OBJECT class its meta-object code.
QTEST_GUILESS_MAIN(TestOpeningHours)
#include "tst_opening_hours.moc"
