#pragma once

// What the X11 implementations share about the desktop they run on.

#include <QHash>
#include <QList>

#include <xcb/xcb_ewmh.h>

#include <initializer_list>

// Whether the session's windows are on an X server rather than on Wayland.
bool isX11Session();

// Connects to the session's X server and learns the EWMH atoms. False, with
// nothing left open, where either fails or the screen is not the server's.
bool openEwmhConnection(xcb_connection_t *&connection, xcb_ewmh_connection_t &ewmh, int &screen);
// Lets go of what openEwmhConnection() opened; nothing when it is closed.
void closeEwmhConnection(xcb_connection_t *&connection, xcb_ewmh_connection_t &ewmh);

// The atom of `name`; XCB_ATOM_NONE when the server does not answer.
xcb_atom_t internAtom(xcb_connection_t *connection, const char *name);

// Whether an EWMH window manager runs on `screen` and says it supports every
// one of `features`. A check window left behind by a window manager that has
// gone cannot be read any more and counts as none.
bool ewmhWindowManagerSupports(xcb_ewmh_connection_t *ewmh, int screen,
                               std::initializer_list<xcb_atom_t> features);

// The top-level windows the window manager manages on `screen`.
QList<xcb_window_t> clientList(xcb_ewmh_connection_t *ewmh, int screen);

// Whether the server can tell which process made a window (X-Resource 1.2).
bool serverKnowsWindowProcesses(xcb_connection_t *connection);

// The process that made each window (0: not known): asked of the server where
// it can tell, else `_NET_WM_PID`, which a program may or may not set.
QHash<xcb_window_t, qint64> windowProcesses(xcb_ewmh_connection_t *ewmh,
                                            const QList<xcb_window_t> &windows,
                                            bool serverKnowsProcesses);

// The process that made each window of the client list, asked once per window:
// windows new to the list are asked about, windows that left it are forgotten.
class WindowOwners
{
public:
    void learn(xcb_ewmh_connection_t *ewmh, const QList<xcb_window_t> &clients,
               bool serverKnowsProcesses);
    // 0: not known.
    qint64 owner(xcb_window_t window) const { return m_owners.value(window); }
    void clear() { m_owners.clear(); }

private:
    QHash<xcb_window_t, qint64> m_owners;
};
