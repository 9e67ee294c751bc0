#pragma once

#include <QString>

#include <chrono>

// The [Fleet] section: how this machine reports to an MQTT broker and takes
// commands from it. Only read: the user sets it in the INI file.
struct FleetSettings
{
    static constexpr std::chrono::seconds DefaultKeepAlive{60};
    // libmosquitto takes no shorter keep-alive.
    static constexpr std::chrono::seconds MinKeepAlive{5};
    static constexpr std::chrono::seconds MaxKeepAlive = std::chrono::hours(1);

    // mqtt://host:1883 or mqtts://host:8883; empty: the fleet client is off.
    QString broker;
    // The machine's name in the topics; empty: the host name.
    QString name;
    QString user;
    // A file only the user can read, holding the password; never the password itself.
    QString passwordFile;
    // The certificate authority that signed the broker's certificate (mqtts).
    QString caFile;
    // Whether start, stop, skip and status from the broker are carried out.
    bool commands = true;
    // How long the broker waits without hearing from us before it tells the
    // others that we are offline (at about one and a half times this).
    std::chrono::seconds keepAlive = DefaultKeepAlive;
};
