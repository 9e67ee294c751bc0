#pragma once

#include "fleet/FleetTopics.h"
#include "fleet/MqttConnection.h"

#include <QObject>

class ShowController;
struct RunEvent;

// The show on the fleet's broker: "online" on availability while connected
// (the broker's will says "offline" when we vanish), the status as retained
// JSON on state at every change, each run-log event on event, Home
// Assistant's discovery configs, and start, stop, skip and status taken from
// cmd when commands are allowed. The show never waits for the broker: while
// it cannot be reached nothing is sent, and all of it is sent again once it can.
class FleetClient : public QObject
{
    Q_OBJECT

public:
    FleetClient(ShowController &show, const QString &name, MqttConnection::Options options,
                bool commands, QObject *parent = nullptr);
    // Says "offline" before the goodbye: a goodbye leaves the will unsaid.
    ~FleetClient() override;

    void open() { m_connection->open(); }

Q_SIGNALS:
    // The discovery configs of this name are on the broker.
    void announced();

private:
    void greet();
    void publishState();
    void publishEvent(const RunEvent &event);
    void takeCommand(const QString &topic, const QByteArray &payload);
    // Says in the run log once that the broker cannot be reached, not at every retry.
    void noteFailure(const QString &reason);

    ShowController &m_show;
    QString m_name;
    FleetTopics m_topics;
    QString m_broker;
    bool m_commands;
    MqttConnection *m_connection;
    bool m_failureNoted = false;
};
