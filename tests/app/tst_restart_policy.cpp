#include "app/RestartPolicy.h"

#include <QTest>

using namespace std::chrono_literals;

Q_DECLARE_METATYPE(QList<int>)

// The watcher's choice of when to start Lantora again, on a clock of our own.
class TestRestartPolicy : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void crashLoopBacksOff_data();
    void crashLoopBacksOff();
};

void TestRestartPolicy::crashLoopBacksOff_data()
{
    // Seconds at which Lantora goes, each restart following after the delay it
    // was given; which of those goings bring the back-off.
    QTest::addColumn<QList<int>>("goneAt");
    QTest::addColumn<QList<int>>("backOffs");
    // The start after a back-off is the first of the next three.
    QTest::newRow("ten immediate crashes: three restarts, then the back-off, again and again")
        << QList<int>{0, 1, 2, 3, 604, 605, 606, 1207, 1208, 1209} << QList<int>{3, 6, 9};
    QTest::newRow("crashes spread beyond the window never back off")
        << QList<int>{0, 300, 600, 900, 1200, 1500} << QList<int>{};
    QTest::newRow("the window slides: the fourth within ten minutes backs off")
        << QList<int>{0, 400, 500, 550} << QList<int>{3};
    QTest::newRow("a restart that ten minutes have passed since no longer counts")
        << QList<int>{0, 400, 500, 601} << QList<int>{};
}

void TestRestartPolicy::crashLoopBacksOff()
{
    QFETCH(QList<int>, goneAt);
    QFETCH(QList<int>, backOffs);
    RestartPolicy policy;
    QList<int> backedOff;
    for (int i = 0; i < goneAt.size(); ++i) {
        const std::chrono::milliseconds now = std::chrono::seconds(goneAt.at(i));
        const RestartPolicy::Decision decision = policy.nextRestart(now);
        if (decision.backOff) {
            backedOff << i;
            QCOMPARE(decision.delay, RestartPolicy::BackOff);
        } else {
            QCOMPARE(decision.delay, RestartPolicy::RestartDelay);
        }
        policy.restarted(now + decision.delay);
    }
    QCOMPARE(backedOff, backOffs);
    QCOMPARE(policy.restarts(), goneAt.size());
}

QTEST_GUILESS_MAIN(TestRestartPolicy)
#include "tst_restart_policy.moc"
