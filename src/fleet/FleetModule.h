#pragma once

class QObject;
class ShowController;
struct FleetSettings;

// The entry of the fleet client's module (lantora-fleet.so), which brings
// libmosquitto and its TLS: startFleet() without the loading.
extern "C" QObject *lantoraStartFleet(ShowController &show, const FleetSettings &settings);
