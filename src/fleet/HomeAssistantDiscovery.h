#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// What Home Assistant's MQTT discovery needs to show one machine as a device:
// buttons Start, Stop and Skip, sensors for the state, the entry and since
// when it runs, and a binary sensor "running", all available while the
// machine is online. Each is a retained config on
// homeassistant/<component>/<node>/<object>/config.
namespace HomeAssistantDiscovery {
struct Config
{
    QString topic;
    QByteArray payload;
};

// `name` as the machine's topics use it; the node is the name with every
// character outside [A-Za-z0-9_-] made an underscore, as discovery wants it.
QList<Config> configs(const QString &name, const QString &version);
// The config topics of `name`, to clear them with empty retained payloads.
QList<QString> topics(const QString &name);
} // namespace HomeAssistantDiscovery
