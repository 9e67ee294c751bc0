#pragma once

#include <QByteArray>

#include <chrono>
#include <optional>

// Talks to the service manager that started Lantora as a service (a systemd
// user unit of Type=notify), through the datagram socket it names in
// $NOTIFY_SOCKET. Without one, or on Windows, nothing is sent.

// Sends one state line, such as "READY=1" or "WATCHDOG=1"; false when nobody
// listens.
bool notifyServiceManager(const QByteArray &state);

// How often the manager expects "WATCHDOG=1" (half its WatchdogSec=), when it
// watches this process; nothing otherwise.
std::optional<std::chrono::milliseconds> serviceWatchdogInterval();
