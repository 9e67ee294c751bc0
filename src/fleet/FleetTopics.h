#pragma once

#include <QString>

// Where one machine speaks on the broker: lantora/<name>/availability, state,
// event and cmd.
struct FleetTopics
{
    explicit FleetTopics(const QString &name) : base(QStringLiteral("lantora/") + name + u'/') {}

    QString availability() const { return base + QStringLiteral("availability"); }
    QString state() const { return base + QStringLiteral("state"); }
    QString event() const { return base + QStringLiteral("event"); }
    QString command() const { return base + QStringLiteral("cmd"); }

    QString base;
};
