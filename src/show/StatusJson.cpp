/*
 * Builds the one-line status JSON from a RunStatus. statusJson adds each key only when the status
 * has something for it, uses the two helpers for the number list and the last failure, and writes
 * the object in compact form. `now` is read only to work out the uptime.
 */
#include "show/StatusJson.h"

#include "run/RunEvent.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {
// Copies the ints in order; an empty list gives an empty array.
QJsonArray numbers(const QList<int> &values)
{
    QJsonArray array;
    for (int value : values)
        array.append(value);
    return array;
}

QJsonObject failureJson(const RunStatus::Failure &failure)
{
    QJsonObject object{{QStringLiteral("time"), isoTime(failure.time)},
                       {QStringLiteral("path"), failure.path},
                       {QStringLiteral("reason"), failure.reason}};
    // A negative entry means the failure has no entry number, so the key is left out; 0 is a real
    // entry and is kept.
    if (failure.entry >= 0)
        object.insert(QStringLiteral("entry"), failure.entry);
    return object;
}
} // namespace

QByteArray statusJson(const RunStatus &status, const QDateTime &now)
{
    QJsonObject object{{QStringLiteral("state"), runStateName(status.state)}};
    // An empty path means no entry runs, so entry, path and since drop out together; entry can
    // also drop out alone when it is negative.
    if (!status.path.isEmpty()) {
        if (status.entry >= 0)
            object.insert(QStringLiteral("entry"), status.entry);
        object.insert(QStringLiteral("path"), status.path);
        object.insert(QStringLiteral("since"), isoTime(status.since));
    }
    object.insert(QStringLiteral("loop"), status.loop);
    if (status.pass > 0)
        object.insert(QStringLiteral("pass"), status.pass);
    // Only the exact text schedule=off reads as off; any other text, including an empty one,
    // reports on.
    object.insert(QStringLiteral("schedule"), status.schedule == QLatin1String("schedule=off")
                                                  ? QStringLiteral("off")
                                                  : QStringLiteral("on"));
    if (status.nextChange.isValid()) {
        object.insert(QStringLiteral("next"), isoTime(status.nextChange));
        object.insert(QStringLiteral("next_change"),
                      status.nextChangeStarts ? QStringLiteral("start") : QStringLiteral("end"));
    }
    // Example: no routes and a reason gives "awake":[] plus awake_reason. When there are routes,
    // the reason is left out even if it is set.
    if (!status.awakeRoutes.isEmpty() || !status.awakeReason.isEmpty()) {
        object.insert(QStringLiteral("awake"), QJsonArray::fromStringList(status.awakeRoutes));
        if (status.awakeRoutes.isEmpty())
            object.insert(QStringLiteral("awake_reason"), status.awakeReason);
    }
    if (!status.display.isEmpty()) {
        object.insert(QStringLiteral("display"), status.display);
        // Exactly one of display_route and display_reason follows display, and the reason is
        // written even when it is empty.
        if (!status.displayRoute.isEmpty())
            object.insert(QStringLiteral("display_route"), status.displayRoute);
        else
            object.insert(QStringLiteral("display_reason"), status.displayReason);
    }
    if (status.hungCount > 0)
        object.insert(QStringLiteral("hung"), status.hungCount);
    if (!status.setAsideEntries.isEmpty())
        object.insert(QStringLiteral("set_aside"), numbers(status.setAsideEntries));
    if (status.lastFailure)
        object.insert(QStringLiteral("last_failure"), failureJson(*status.lastFailure));
    object.insert(QStringLiteral("version"), QCoreApplication::applicationVersion());
    // Seconds from upSince to now: 10:00:00 to 11:00:00 gives 3600, and a now before upSince gives
    // a negative number.
    if (status.upSince.isValid())
        object.insert(QStringLiteral("uptime"), status.upSince.secsTo(now));
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}
