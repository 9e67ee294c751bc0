/*
 * Opens a separate MQTT session for an old machine name. Once connected, it empties every retained
 * topic that name announced, deletes the local record and logs the clearing. The caller needs no
 * further calls after construction.
 */
#include "fleet/FleetRetirement.h"

#include "fleet/FleetRecord.h"
#include "fleet/FleetTopics.h"
#include "fleet/HomeAssistantDiscovery.h"
#include "show/ShowController.h"

FleetRetirement::FleetRetirement(ShowController &show, const QString &name,
                                 MqttConnection::Options options, const QString &recordPath,
                                 QObject *parent)
    : QObject(parent), m_show(show), m_name(name), m_recordPath(recordPath)
{
    // A session of its own, beside any that this machine has under its new name.
    options.clientId = QStringLiteral("lantora-retire-") + name;
    m_connection = new MqttConnection(std::move(options), this);
    // clear() runs only on connected(), because publish() drops messages while no session is up.
    connect(m_connection, &MqttConnection::connected, this, &FleetRetirement::clear);
    m_connection->open();
}

void FleetRetirement::clear()
{
    const FleetTopics topics(m_name);
    QList<QString> retained = HomeAssistantDiscovery::topics(m_name);
    retained << topics.state() << topics.availability();
    for (const QString &topic : std::as_const(retained))
        m_connection->publish(topic, {}, true);
    FleetRecord::remove(m_recordPath);
    m_show.logFleetNote(QStringLiteral("cleared what %1 had announced on the broker").arg(m_name));
    // The goodbye goes after what was published.
    m_connection->deleteLater();
}
