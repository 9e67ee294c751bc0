#include "fleet/Fleet.h"

#include "settings/FleetSettings.h"
#include "show/ShowController.h"

// This build has no MQTT client: a [Fleet] section is said to be ignored.
std::unique_ptr<QObject> startFleet(ShowController &show, const FleetSettings &settings)
{
    if (!settings.broker.isEmpty())
        show.logFleetNote(QStringLiteral("the fleet client is not part of this build; "
                                         "[Fleet] is ignored"));
    return nullptr;
}
