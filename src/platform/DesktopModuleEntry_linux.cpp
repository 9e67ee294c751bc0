/*
 * Exports the module's entry, which returns one compile-time table of its functions.
 */
#include "platform/DesktopModuleParts_linux.h"

extern "C" Q_DECL_EXPORT const DesktopModule *lantoraDesktopModule()
{
    static constexpr DesktopModule table{inspectForShell, launchForShell, warmUpGio,
                                         readLinkTarget};
    return &table;
}
