#pragma once

#include "settings/FleetSettings.h"

#include <optional>

// The broker and name under which this machine last announced itself to
// Home Assistant, kept in the user's state folder: a later start with another
// broker or name, or with none, clears what is left there.
namespace FleetRecord {
// Lantora's folder of the user's state folder.
QString defaultPath();
std::optional<FleetSettings> load(const QString &path);
// Written only when it changes.
void save(const QString &path, const FleetSettings &settings);
void remove(const QString &path);
} // namespace FleetRecord
