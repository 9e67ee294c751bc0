/*
 * Builds the fleet objects as children of one parent object and returns it, or null when it has
 * none. A record of what an earlier start announced, whose broker or name differs, or whose
 * Broker= was cleared, gets a retirement for that old identity. Current settings with a broker get
 * a client that saves the record each time it announces.
 */
#include "fleet/FleetModule.h"

#include "fleet/BrokerOptions.h"
#include "fleet/FleetClient.h"
#include "fleet/FleetRecord.h"
#include "fleet/FleetRetirement.h"
#include "show/ShowController.h"

namespace {
// The names are compared after falling back to the host name, so an empty Name= and the host name
// written out count as the same.
bool sameIdentity(const FleetSettings &a, const FleetSettings &b)
{
    return a.broker == b.broker && machineName(a) == machineName(b);
}
} // namespace

extern "C" Q_DECL_EXPORT QObject *lantoraStartFleet(ShowController &show,
                                                    const FleetSettings &settings)
{
    const QString recordPath = FleetRecord::defaultPath();
    auto fleet = std::make_unique<QObject>();
    const std::optional<FleetSettings> announced = FleetRecord::load(recordPath);
    // Settings that cannot be turned into options leave the old announcement in place and only log
    // why.
    if (announced && (settings.broker.isEmpty() || !sameIdentity(*announced, settings))) {
        QString problem;
        if (const auto options = brokerOptions(*announced, &problem))
            new FleetRetirement(show, announced->name, *options, recordPath, fleet.get());
        else
            show.logFleetNote(QStringLiteral("what %1 announced on %2 cannot be cleared: %3")
                                  .arg(announced->name, announced->broker, problem));
    }
    if (!settings.broker.isEmpty()) {
        QString problem;
        const std::optional<MqttConnection::Options> options = brokerOptions(settings, &problem);
        if (!options) {
            show.logFleetNote(QStringLiteral("the fleet client is off: ") + problem);
        } else {
            auto *client = new FleetClient(show, machineName(settings), *options, settings.commands,
                                           fleet.get());
            QObject::connect(client, &FleetClient::announced, fleet.get(),
                             [recordPath, settings] { FleetRecord::save(recordPath, settings); });
            client->open();
        }
    }
    // With neither a retirement nor a client, nothing is returned and the empty parent is freed.
    if (fleet->children().isEmpty())
        return nullptr;
    return fleet.release();
}
