#include "show/InputHold.h"

#include <QTest>

using std::chrono::milliseconds;
using std::chrono::seconds;

// The hold's rule on a clock the test moves: when the time limit of an entry
// ends, given the times at which input came.
class TestInputHold : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void limitWaitsWhileHeld_data();
    void limitWaitsWhileHeld();
    void stretchEndsWithTheEntryOrTheOption_data();
    void stretchEndsWithTheEntryOrTheOption();

private:
    milliseconds m_now{0};
    InputHold m_hold{[this] { return m_now; }};
};

using Stretches = QList<QPair<int, int>>; // first input and length, in ms from the start

void TestInputHold::limitWaitsWhileHeld_data()
{
    QTest::addColumn<int>("limitS");
    QTest::addColumn<int>("ranMs"); // before the hold saw the entry start (an adopted one)
    QTest::addColumn<int>("holdForS");
    QTest::addColumn<QList<int>>("inputsMs");
    QTest::addColumn<int>("endsMs"); // -1: the limit never ends it
    QTest::addColumn<Stretches>("stretches");

    QList<int> everyThreeSeconds;
    for (int ms = 2000; ms <= 41000; ms += 3000)
        everyThreeSeconds << ms;

    QTest::newRow("no input") << 10 << 0 << 5 << QList<int>{} << 10000 << Stretches{};
    QTest::newRow("option off") << 10 << 0 << 0 << everyThreeSeconds << 10000 << Stretches{};
    // Held from 2 s with 8 s left; the hold ends 5 s after the last input.
    QTest::newRow("input every 3 s for 40 s")
        << 10 << 0 << 5 << everyThreeSeconds << 41000 + 5000 + 8000 << Stretches{{2000, 39000}};
    QTest::newRow("held with half a second left resumes with the floor")
        << 10 << 0 << 5 << QList<int>{9500} << 9500 + 5000 + 5000 << Stretches{{9500, 0}};
    // 18 s left at 2 s, from 6 s on counting again; 14 s left at 10 s.
    QTest::newRow("two holds") << 20 << 0 << 3 << QList<int>{2000, 3000, 10000}
                               << 10000 + 3000 + 14000 << Stretches{{2000, 1000}, {10000, 0}};
    QTest::newRow("input in the hold's last moment extends it")
        << 10 << 0 << 2 << QList<int>{1000, 2900, 4800} << 4800 + 2000 + 9000
        << Stretches{{1000, 3800}};
    QTest::newRow("no limit") << 0 << 0 << 5 << QList<int>{1000} << -1 << Stretches{{1000, 0}};
    QTest::newRow("adopted with 4 s gone")
        << 10 << 4000 << 5 << QList<int>{1000} << 1000 + 5000 + 5000 << Stretches{{1000, 0}};
}

void TestInputHold::limitWaitsWhileHeld()
{
    QFETCH(int, limitS);
    QFETCH(int, ranMs);
    QFETCH(int, holdForS);
    QFETCH(QList<int>, inputsMs);
    QFETCH(int, endsMs);
    QFETCH(Stretches, stretches);

    m_now = milliseconds(100000); // the clock's zero is no moment of its own
    const milliseconds start = m_now;
    m_hold.setHoldFor(seconds(holdForS));
    m_hold.entryStarted(3, seconds(limitS), milliseconds(ranMs));

    // Time goes on in steps of 100 ms, as the show's timers would look.
    int ended = -1;
    Stretches seen;
    for (int ms = 0; ms <= 120000 && ended < 0; ms += 100) {
        m_now = start + milliseconds(ms);
        if (const auto stretch = m_hold.update()) {
            QCOMPARE(stretch->entry, 3);
            seen << qMakePair(int((stretch->firstInput - start).count()),
                              int(stretch->length.count()));
        }
        if (inputsMs.contains(ms))
            QCOMPARE(m_hold.inputSeen(), holdForS > 0 && !m_hold.isHeld());
        QCOMPARE(m_hold.isHeld(), m_hold.holdEnds().has_value());
        const auto left = m_hold.limitLeft();
        QCOMPARE(left.has_value(), limitS > 0);
        if (left && *left == milliseconds::zero()) {
            QVERIFY(!m_hold.isHeld());
            ended = ms;
        }
    }
    QCOMPARE(ended, endsMs);
    QCOMPARE(seen, stretches);
}

void TestInputHold::stretchEndsWithTheEntryOrTheOption_data()
{
    QTest::addColumn<bool>("entryEnds");
    QTest::newRow("the entry ends") << true;
    QTest::newRow("the option is turned off") << false;
}

void TestInputHold::stretchEndsWithTheEntryOrTheOption()
{
    QFETCH(bool, entryEnds);
    m_hold.setHoldFor(seconds(30));
    m_hold.entryStarted(0, seconds(10));
    QVERIFY(m_hold.inputSeen());
    m_now += milliseconds(4000);
    m_hold.inputSeen();
    m_now += milliseconds(1000);

    std::optional<InputHold::Stretch> ended;
    if (entryEnds) {
        ended = m_hold.entryEnded();
    } else {
        m_hold.setHoldFor(seconds(0));
        ended = m_hold.update();
        // Held from the entry's start: all of its limit is left.
        QCOMPARE(m_hold.limitLeft(), std::optional(milliseconds(10000)));
    }
    QVERIFY(ended);
    QCOMPARE(ended->length, milliseconds(4000));
    QVERIFY(!m_hold.isHeld());
    // Input after the entry, or with the option off, holds nothing.
    QVERIFY(!m_hold.inputSeen());
    QVERIFY(!m_hold.isHeld());
}

QTEST_GUILESS_MAIN(TestInputHold)
#include "tst_input_hold.moc"
