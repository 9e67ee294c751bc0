#pragma once

#include "fleet/MqttConnection.h"

#include <QObject>

class ShowController;

// Clears, on the broker, the retained messages that a machine announced under
// `name`: its discovery configs, state and availability, each by an empty
// retained message. Then forgets the record at `recordPath` and closes.
class FleetRetirement : public QObject
{
    Q_OBJECT

public:
    FleetRetirement(ShowController &show, const QString &name, MqttConnection::Options options,
                    const QString &recordPath, QObject *parent = nullptr);

private:
    void clear();

    ShowController &m_show;
    QString m_name;
    QString m_recordPath;
    MqttConnection *m_connection;
};
