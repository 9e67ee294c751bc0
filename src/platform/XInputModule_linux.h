#pragma once

#include "platform/OnDemandModule.h"

#include <xcb/xinput.h>

// The calls of XInput 2 that the hold on input makes, from a module of their
// own (lantora-input.so, with libxcb-xinput), loaded when input is first
// looked at.
struct XInputModule
{
    xcb_extension_t *extension;
    decltype(&xcb_input_xi_query_version) queryVersion;
    decltype(&xcb_input_xi_query_version_reply) queryVersionReply;
    decltype(&xcb_input_xi_select_events) selectEvents;
};

// The module's entry: its table.
extern "C" const XInputModule *lantoraXInputModule();

inline const XInputModule *xinputModule(QString *error)
{
    return onDemandTable<XInputModule>("lantora-input.so", "lantoraXInputModule", error);
}
