/*
 * Connects the show to an MQTT broker. It sets the connection's will to offline, reacts to the
 * connection's signals and republishes the show's status and run events. On each connect, greet
 * subscribes to the command topic, publishes retained availability, state and discovery configs,
 * then emits announced. Commands arrive through takeCommand and act on the show only when allowed.
 */
#include "fleet/FleetClient.h"

#include "fleet/HomeAssistantDiscovery.h"
#include "run/RunLog.h"
#include "show/ShowController.h"
#include "show/StatusJson.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>

namespace {
const QByteArray Online = QByteArrayLiteral("online");
const QByteArray Offline = QByteArrayLiteral("offline");
} // namespace

FleetClient::FleetClient(ShowController &show, const QString &name, MqttConnection::Options options,
                         bool commands, QObject *parent)
    : QObject(parent), m_show(show), m_name(name), m_topics(name),
      m_broker(
          QStringLiteral("%1://%2:%3")
              .arg(options.tls ? QStringLiteral("mqtts") : QStringLiteral("mqtt"), options.host)
              .arg(options.port)),
      m_commands(commands)
{
    // The will is published by the broker on an unclean drop, so availability reads offline
    // without a goodbye.
    options.willTopic = m_topics.availability();
    options.willPayload = Offline;
    m_connection = new MqttConnection(std::move(options), this);
    connect(m_connection, &MqttConnection::connected, this, &FleetClient::greet);
    connect(m_connection, &MqttConnection::failed, this, &FleetClient::noteFailure);
    connect(m_connection, &MqttConnection::messageReceived, this, &FleetClient::takeCommand);
    connect(&m_show, &ShowController::statusChanged, this, &FleetClient::publishState);
    connect(&m_show, &ShowController::runEventLogged, this, &FleetClient::publishEvent);
}

FleetClient::~FleetClient()
{
    m_connection->publish(m_topics.availability(), Offline, true);
}

void FleetClient::greet()
{
    m_show.logFleetNote(QStringLiteral("connected to %1 as %2").arg(m_broker, m_name));
    // Cleared on each connect, so the next outage is logged once again.
    m_failureNoted = false;
    m_connection->subscribe(m_topics.command());
    m_connection->publish(m_topics.availability(), Online, true);
    publishState();
    // Retained, so a subscriber that joins later still finds the configs.
    for (const HomeAssistantDiscovery::Config &config :
         HomeAssistantDiscovery::configs(m_name, QCoreApplication::applicationVersion()))
        m_connection->publish(config.topic, config.payload, true);
    Q_EMIT announced();
}

void FleetClient::publishState()
{
    m_connection->publish(m_topics.state(),
                          statusJson(m_show.status(), QDateTime::currentDateTime()), true);
}

void FleetClient::publishEvent(const RunEvent &event)
{
    // Not retained: an event is news once, unlike the state, which a new subscriber should see.
    m_connection->publish(m_topics.event(),
                          QJsonDocument(RunLog::json(event)).toJson(QJsonDocument::Compact), false);
}

void FleetClient::takeCommand(const QString &topic, const QByteArray &payload)
{
    // Only the command topic acts; any other message is ignored silently.
    if (topic != m_topics.command())
        return;
    const QByteArray word = payload.trimmed();
    // The run log keeps it on one line that drives no terminal.
    const QString shown = QString::fromUtf8(word.left(64));
    if (!m_commands) {
        m_show.logFleetNote(
            QStringLiteral("command \"%1\" from the broker ignored: Commands=0").arg(shown));
        return;
    }
    if (word == "start")
        m_show.start(ShowController::By::Script);
    else if (word == "stop")
        m_show.stop(ShowController::By::Script);
    else if (word == "skip")
        m_show.skip(ShowController::By::Script);
    else if (word == "status")
        publishState();
    else
        m_show.logFleetNote(
            QStringLiteral("unknown command \"%1\" from the broker ignored").arg(shown));
}

void FleetClient::noteFailure(const QString &reason)
{
    // Set on the first failure and cleared only by greet, so retries between connects stay silent.
    if (m_failureNoted)
        return;
    m_failureNoted = true;
    m_show.logFleetNote(QStringLiteral("no link to the broker %1: %2; trying again "
                                       "in the background")
                            .arg(m_broker, reason));
}
