/*
 * Checks statusJson, which writes a RunStatus as one line of JSON. Each data row sets some fields
 * and gives the exact object it expects. fields then adds upSince, the application version and a
 * time 90 s later. The version and uptime keys are taken out before comparing, so the rows list
 * only what depends on the status.
 */
#include "show/StatusJson.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

// The status as JSON: which fields appear when, in what form.
class TestStatusJson : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void fields_data();
    void fields();
};

namespace {
// One hour east of UTC, so every time in the output carries +01:00.
const QDateTime Since(QDate(2026, 12, 17), QTime(10, 4, 5), Qt::OffsetFromUTC, 3600);
} // namespace

void TestStatusJson::fields_data()
{
    QTest::addColumn<RunStatus>("status");
    QTest::addColumn<QByteArray>("json");
    // Version and uptime come with every status; the rows leave them out.
    RunStatus idle;
    // Only the part after "schedule=" reaches the "schedule" key.
    idle.schedule = QStringLiteral("schedule=off");
    QTest::newRow("idle") << idle
                          << QByteArray(R"({"loop":false,"schedule":"off","state":"idle"})");

    RunStatus running = idle;
    running.state = RunState::Running;
    running.entry = 2;
    running.path = QStringLiteral("/srv/demo/b c\".mp4");
    running.since = Since;
    running.loop = true;
    running.pass = 3;
    running.awakeRoutes = {QStringLiteral("screensaver"), QStringLiteral("dpms")};
    QTest::newRow("running")
        << running
        << QByteArray(R"({"awake":["screensaver","dpms"],"entry":2,"loop":true,"pass":3,)"
                      R"("path":"/srv/demo/b c\".mp4","schedule":"off",)"
                      R"("since":"2026-12-17T10:04:05+01:00","state":"running"})");

    RunStatus deleted = running;
    // An entry of -1 drops the "entry" key, while the running state still shows "awake", here as
    // an empty list next to its reason.
    deleted.entry = -1;
    deleted.awakeRoutes.clear();
    deleted.awakeReason = QStringLiteral("no X11 display");
    QTest::newRow("entry deleted, nothing holds the screen")
        << deleted
        << QByteArray(R"({"awake":[],"awake_reason":"no X11 display","loop":true,"pass":3,)"
                      R"("path":"/srv/demo/b c\".mp4","schedule":"off",)"
                      R"("since":"2026-12-17T10:04:05+01:00","state":"running"})");

    RunStatus hours = idle;
    // The output's "next" comes from nextChange, one day after Since, and not from the next= text
    // in this string.
    hours.schedule = QStringLiteral("schedule=on next=2026-12-18T08:00:00 start");
    hours.nextChange = Since.addDays(1);
    hours.nextChangeStarts = true;
    hours.display = QStringLiteral("off");
    hours.displayRoute = QStringLiteral("dpms");
    hours.hungCount = 1;
    hours.setAsideEntries = {0, 3};
    hours.lastFailure =
        RunStatus::Failure{Since, 1, QStringLiteral("/srv/x"), QStringLiteral("gone")};
    QTest::newRow("opening hours, display, failures")
        << hours
        << QByteArray(R"({"display":"off","display_route":"dpms","hung":1,)"
                      R"("last_failure":{"entry":1,"path":"/srv/x","reason":"gone",)"
                      R"("time":"2026-12-17T10:04:05+01:00"},"loop":false,)"
                      R"("next":"2026-12-18T10:04:05+01:00","next_change":"start",)"
                      R"("schedule":"on","set_aside":[0,3],"state":"idle"})");
}

void TestStatusJson::fields()
{
    QFETCH(RunStatus, status);
    QFETCH(QByteArray, json);
    status.upSince = Since;
    QCoreApplication::setApplicationVersion(QStringLiteral("1.2.3.4"));
    // 90 s after upSince, so uptime must read 90.
    const QByteArray line = statusJson(status, Since.addSecs(90));
    QVERIFY(!line.contains('\n'));
    QJsonObject object = QJsonDocument::fromJson(line).object();
    QCOMPARE(object.take(QStringLiteral("version")).toString(), QStringLiteral("1.2.3.4"));
    QCOMPARE(object.take(QStringLiteral("uptime")).toInt(), 90);
    // Writing the rest out again puts the keys in QJsonObject's sorted order, so the expected
    // texts are given in key order, whatever order statusJson writes them in.
    QCOMPARE(QJsonDocument(object).toJson(QJsonDocument::Compact), json);
}

QTEST_GUILESS_MAIN(TestStatusJson)
#include "tst_status_json.moc"
