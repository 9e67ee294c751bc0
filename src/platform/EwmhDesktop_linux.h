#pragma once

// What the X11 implementations share about the desktop they run on.

#include <QHash>
#include <QList>

#include <xcb/xcb_ewmh.h>

#include <initializer_list>

// Whether the session's windows are on an X server rather than on Wayland.
bool isX11Session();
// Whether X11 programs have an X server for their windows: the session's own,
// or the XWayland of a Wayland compositor. Their windows can be found, asked
// to close and pinged there, whatever Lantora's own window is on.
bool hasXServer();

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
// The same, also where the window manager keeps no such list (weston's for
// XWayland): then the client windows it marked with WM_STATE, at the top or in
// a frame of the window manager's. Asks the server once per top-level window.
QList<xcb_window_t> managedWindows(xcb_connection_t *connection, xcb_ewmh_connection_t *ewmh,
                                   int screen);

// Whether `window` lists `protocol` (WM_DELETE_WINDOW, _NET_WM_PING) among
// the WM_PROTOCOLS (the atom `protocols`) it takes part in.
bool windowTakesPart(xcb_connection_t *connection, xcb_window_t window, xcb_atom_t protocols,
                     xcb_atom_t protocol);
// Sends the program that made `window` a WM_PROTOCOLS message for `protocol`,
// with `time` and up to three words of `data`, as a window manager does.
void sendProtocolMessage(xcb_connection_t *connection, xcb_window_t window, xcb_atom_t protocols,
                         xcb_atom_t protocol, quint32 time = XCB_CURRENT_TIME,
                         std::initializer_list<quint32> data = {});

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
