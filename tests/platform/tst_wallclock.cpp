#include "platform/WallClock.h"

#include <QSignalSpy>
#include <QTest>

class TestWallClock : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void alarmRingsOnceAtItsTime();
};

void TestWallClock::alarmRingsOnceAtItsTime()
{
    SystemWallClock clock;
    QSignalSpy rings(&clock, &WallClock::alarm);
    const QDateTime when = clock.now().addMSecs(700);
    clock.setAlarm(clock.now().addSecs(3600)); // replaced by the next one
    clock.setAlarm(when);

    QTRY_COMPARE(rings.count(), 1);
    QVERIFY(clock.now() >= when);
    // Rung once: it stays quiet until it is set again.
    QTest::qWait(200);
    QCOMPARE(rings.count(), 1);
}

QTEST_GUILESS_MAIN(TestWallClock)
#include "tst_wallclock.moc"
