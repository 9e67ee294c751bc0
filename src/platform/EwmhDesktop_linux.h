#pragma once

// What the X11 implementations share about the desktop they run on.

#include <xcb/xcb_ewmh.h>

#include <initializer_list>

// Whether the session's windows are on an X server rather than on Wayland.
bool isX11Session();

// Whether an EWMH window manager runs on `screen` and says it supports every
// one of `features`. A check window left behind by a window manager that has
// gone cannot be read any more and counts as none.
bool ewmhWindowManagerSupports(xcb_ewmh_connection_t *ewmh, int screen,
                               std::initializer_list<xcb_atom_t> features);
