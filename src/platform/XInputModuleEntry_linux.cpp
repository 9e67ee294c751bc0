/*
 * Exports the entry that onDemandTable looks up by name.
 */
#include "platform/XInputModule_linux.h"

extern "C" Q_DECL_EXPORT const XInputModule *lantoraXInputModule()
{
    // Built once, on first call; the pointer stays valid afterwards.
    static const XInputModule table{&xcb_input_id, xcb_input_xi_query_version,
                                    xcb_input_xi_query_version_reply, xcb_input_xi_select_events};
    return &table;
}
