/*
 * Builds Home Assistant MQTT discovery configs from one fixed table of seven entities, and lists
 * the same config topics for clearing. Both configs() and topics() walk Entities and derive topics
 * with nodeId() and configTopic(), so what is cleared matches what was announced. State, command
 * and availability topics come from FleetTopics with the raw name, while config topics,
 * identifiers and unique ids use the sanitized node.
 */
#include "fleet/HomeAssistantDiscovery.h"

#include "fleet/FleetTopics.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <iterator>

namespace {
struct Entity
{
    // Discovery component, used as the topic segment right after homeassistant/.
    const char *component;
    // Last topic segment before /config, and suffix of unique_id.
    const char *object;
    const char *title;
    // A button's command, or a sensor's template over the state's JSON.
    const char *commandOrTemplate;
};

// The order here sets the order of configs() and topics().
constexpr Entity Entities[] = {
    {"button", "start", "Start", "start"},
    {"button", "stop", "Stop", "stop"},
    {"button", "skip", "Skip", "skip"},
    {"sensor", "state", "State", "{{ value_json.state }}"},
    {"sensor", "entry", "Entry", "{{ value_json.path | default('') }}"},
    {"sensor", "since", "Since", "{{ value_json.since | default(None) }}"},
    {"binary_sensor", "running", "Running", "{{ 'OFF' if value_json.state == 'idle' else 'ON' }}"},
};

QString nodeId(const QString &name)
{
    QString node = name;
    for (QChar &c : node) {
        // Only ASCII letters and digits, '_' and '-' are kept. For example, "Stage PC.1" becomes
        // "Stage_PC_1", and "Büro" becomes "B_ro" because ü is a letter above 127.
        if (!(c.isLetterOrNumber() && c.unicode() < 128) && c != u'_' && c != u'-')
            c = u'_';
    }
    return node;
}

QString configTopic(const Entity &entity, const QString &node)
{
    // For example, the start button on node Stage_PC_1 gives
    // homeassistant/button/Stage_PC_1/start/config.
    return QStringLiteral("homeassistant/%1/%2/%3/config")
        .arg(QLatin1String(entity.component), node, QLatin1String(entity.object));
}
} // namespace

namespace HomeAssistantDiscovery {
QList<Config> configs(const QString &name, const QString &version)
{
    const FleetTopics topics(name);
    const QString node = nodeId(name);
    const QJsonObject device{
        {QStringLiteral("identifiers"), QJsonArray{QStringLiteral("lantora_") + node}},
        {QStringLiteral("name"), name},
        {QStringLiteral("model"), QStringLiteral("Lantora")},
        {QStringLiteral("sw_version"), version},
    };
    QList<Config> configs;
    for (const Entity &entity : Entities) {
        const QString object = QLatin1String(entity.object);
        QJsonObject config{
            {QStringLiteral("name"), QLatin1String(entity.title)},
            {QStringLiteral("unique_id"), QStringLiteral("lantora_%1_%2").arg(node, object)},
            {QStringLiteral("availability_topic"), topics.availability()},
            {QStringLiteral("payload_available"), QStringLiteral("online")},
            {QStringLiteral("payload_not_available"), QStringLiteral("offline")},
            {QStringLiteral("device"), device},
        };
        // Buttons get the command topic and a press payload. Sensors and the binary_sensor read
        // the state topic through their template instead.
        if (qstrcmp(entity.component, "button") == 0) {
            config.insert(QStringLiteral("command_topic"), topics.command());
            config.insert(QStringLiteral("payload_press"), QLatin1String(entity.commandOrTemplate));
        } else {
            config.insert(QStringLiteral("state_topic"), topics.state());
            config.insert(QStringLiteral("value_template"),
                          QLatin1String(entity.commandOrTemplate));
        }
        // Only since is marked as a timestamp, so Home Assistant treats its value as a point in
        // time.
        if (object == QLatin1String("since"))
            config.insert(QStringLiteral("device_class"), QStringLiteral("timestamp"));
        configs.append(
            {configTopic(entity, node), QJsonDocument(config).toJson(QJsonDocument::Compact)});
    }
    return configs;
}

QList<QString> topics(const QString &name)
{
    QList<QString> topics;
    for (const Entity &entity : Entities)
        topics.append(configTopic(entity, nodeId(name)));
    return topics;
}
} // namespace HomeAssistantDiscovery
