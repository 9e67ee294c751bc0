#pragma once

#include <QString>

// On Linux, the parts of Lantora that bring libraries of their own (GIO and
// liblnk for documents and shortcuts, the MQTT client with its TLS) are
// modules loaded the first time they are needed, so that a start-up loads only
// what its first window needs. A module stays loaded for the process's life.

// The address of `entry` in the module file `name` (e.g. "lantora-desktop.so");
// nullptr, and why in *error, when the module cannot be loaded or lacks it.
// Safe from any thread.
void *onDemandEntry(const char *name, const char *entry, QString *error);

// The table that the module's `entry` (a function without arguments) gives,
// the module loaded at the first call, from any thread; nullptr, and why in
// *error (when given), when it cannot be loaded. One module for each Table.
template <typename Table>
const Table *onDemandTable(const char *name, const char *entry, QString *error)
{
    struct Loaded
    {
        const Table *table = nullptr;
        QString error;
    };
    static const Loaded loaded = [&] {
        Loaded result;
        if (const auto function =
                reinterpret_cast<const Table *(*)()>(onDemandEntry(name, entry, &result.error)))
            result.table = function();
        return result;
    }();
    if (!loaded.table && error)
        *error = QStringLiteral("%1 cannot be loaded: %2").arg(QLatin1String(name), loaded.error);
    return loaded.table;
}
