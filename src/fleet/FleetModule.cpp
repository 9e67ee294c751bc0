#include "fleet/Fleet.h"

#include "fleet/FleetModule.h"
#include "fleet/FleetRecord.h"
#include "platform/OnDemandModule.h"
#include "show/ShowController.h"

std::unique_ptr<QObject> startFleet(ShowController &show, const FleetSettings &settings)
{
    // Nothing to announce and nothing announced earlier to clear: the client
    // and its libraries are not loaded.
    if (settings.broker.isEmpty() && !FleetRecord::load(FleetRecord::defaultPath()))
        return nullptr;
    QString error;
    const auto entry = reinterpret_cast<decltype(&lantoraStartFleet)>(
        onDemandEntry("lantora-fleet.so", "lantoraStartFleet", &error));
    if (!entry) {
        show.logFleetNote(QStringLiteral("the fleet client cannot be loaded: ") + error);
        return nullptr;
    }
    return std::unique_ptr<QObject>(entry(show, settings));
}
