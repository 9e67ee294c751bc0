#pragma once

#include <QObject>

#include <memory>

class ShowController;
struct FleetSettings;

// The fleet client that the [Fleet] settings ask for, and the clearing of the
// discovery configs, state and availability that an earlier start left on a
// broker under another broker address or name, or before Broker= was removed.
// Nothing when neither is needed. What keeps it from working goes to the run
// log; the show goes on without it.
std::unique_ptr<QObject> startFleet(ShowController &show, const FleetSettings &settings);
