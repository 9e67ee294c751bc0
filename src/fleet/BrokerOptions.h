#pragma once

#include "fleet/MqttConnection.h"
#include "settings/FleetSettings.h"

#include <optional>

// The session that the [Fleet] settings describe: the broker's address from
// Broker= (mqtt://host[:1883] or mqtts://host[:8883]), the password from
// PasswordFile=, which only its owner may read. Nothing, and the reason in
// *problem, when they cannot be used.
std::optional<MqttConnection::Options> brokerOptions(const FleetSettings &settings,
                                                     QString *problem);

// Name= or the host name: one level of a topic.
QString machineName(const FleetSettings &settings);
