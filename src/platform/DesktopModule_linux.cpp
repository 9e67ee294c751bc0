/*
 * Loads the desktop module at the first call and keeps its table, or the reason it is missing, for
 * the rest of the process.
 */
#include "platform/DesktopModule_linux.h"

#include "platform/OnDemandModule.h"

namespace {
struct LoadedModule
{
    const DesktopModule *table = nullptr;
    QString error;
};

LoadedModule load()
{
    LoadedModule loaded;
    if (auto entry = reinterpret_cast<decltype(&lantoraDesktopModule)>(
            onDemandEntry("lantora-desktop.so", "lantoraDesktopModule", &loaded.error)))
        loaded.table = entry();
    return loaded;
}
} // namespace

const DesktopModule *desktopModule(QString *error)
{
    // A function-local static loads only once, even when first calls race, and a failed load is
    // never retried.
    static const LoadedModule loaded = load();
    if (!loaded.table && error)
        *error = QStringLiteral("the desktop module cannot be loaded: ") + loaded.error;
    return loaded.table;
}
