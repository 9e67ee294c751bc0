#pragma once

// The X server's display power management (DPMS), shared by the screen's
// awake hold and the display's power switch.

#include <QString>

#include <xcb/dpms.h>
#include <xcb/xcb.h>

#include <memory>
#include <optional>

struct XcbDisconnect
{
    void operator()(xcb_connection_t *connection) const { xcb_disconnect(connection); }
};
using XcbConnection = std::unique_ptr<xcb_connection_t, XcbDisconnect>;

// A connection of our own to the X11 display of the session; none on Wayland,
// without a display, or when the server cannot be reached.
XcbConnection connectToX11Display();

// DPMS on one connection. Its switch is the server's and outlives us: the
// switch as it was before our first change is noted in the user's state
// folder, and putBack() (ours, or the next start's after a crash) returns to it.
class Dpms
{
public:
    explicit Dpms(xcb_connection_t *connection);

    // Why the server offers no DPMS; empty when it does.
    QString missingReason() const { return m_missingReason; }
    bool isEnabled() const;
    // The display's power level as the server has it; none without DPMS.
    std::optional<xcb_dpms_dpms_mode_t> level() const;

    // Turns the switch, noting first how it was.
    bool setEnabled(bool enabled);
    // A forced level needs the switch on.
    bool forceLevel(xcb_dpms_dpms_mode_t level);
    // Returns the switch to the state noted before our first change, and
    // forgets the note. Nothing to do without a note for this display.
    void putBack();

    // What a run of the program that ended without putting the switch back
    // left changed on the session's display is put back.
    static void putBackLeftOver();

private:
    QString notePath() const;
    // Waits for the server's answer to `request`.
    bool succeeded(xcb_void_cookie_t request) const;

    xcb_connection_t *m_connection;
    QString m_missingReason;
};
