#include "platform/StackingHints.h"

#include "platform/EwmhDesktop_linux.h"

#include <xcb/xcb.h>
#include <xcb/xcb_ewmh.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

// A connection of our own to the X server, opened at the first question. The
// window is the application's; X properties belong to the window, not to the
// connection that set them.
class StackingHints::Private
{
public:
    explicit Private(QString windowSystem) : m_windowSystem(std::move(windowSystem)) {}
    ~Private() { close(); }

    bool canKeepBelow()
    {
        if (!ensureConnection())
            return false;
        const bool supported = ewmhWindowManagerSupports(
            &m_ewmh, m_screen,
            {m_ewmh._NET_WM_STATE, m_ewmh._NET_WM_STATE_BELOW, m_ewmh._NET_WM_STATE_SKIP_TASKBAR,
             m_ewmh._NET_WM_STATE_SKIP_PAGER});
        // The server may have gone in the meantime: ask anew next time.
        if (xcb_connection_has_error(m_connection))
            close();
        return supported;
    }

    // The window manager reads _NET_WM_STATE when the window is mapped; before
    // that the property is ours to set. States already set are kept.
    void keepBelow(xcb_window_t window)
    {
        if (!ensureConnection())
            return;
        std::vector<xcb_atom_t> states;
        xcb_ewmh_get_atoms_reply_t current;
        if (xcb_ewmh_get_wm_state_reply(&m_ewmh, xcb_ewmh_get_wm_state(&m_ewmh, window), &current,
                                        nullptr)) {
            states.assign(current.atoms, current.atoms + current.atoms_len);
            xcb_ewmh_get_atoms_reply_wipe(&current);
        }
        for (xcb_atom_t state : {m_ewmh._NET_WM_STATE_BELOW, m_ewmh._NET_WM_STATE_SKIP_TASKBAR,
                                 m_ewmh._NET_WM_STATE_SKIP_PAGER}) {
            if (std::find(states.cbegin(), states.cend(), state) == states.cend())
                states.push_back(state);
        }
        xcb_ewmh_set_wm_state(&m_ewmh, window, uint32_t(states.size()), states.data());
        // A round trip: the property is in place before the application's own
        // connection asks to map the window.
        free(xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr));
    }

private:
    bool ensureConnection()
    {
        if (m_connection)
            return true;
        if (m_windowSystem != QLatin1String("xcb") || !isX11Session())
            return false;
        return openEwmhConnection(m_connection, m_ewmh, m_screen);
    }

    void close() { closeEwmhConnection(m_connection, m_ewmh); }

    QString m_windowSystem;
    xcb_connection_t *m_connection = nullptr;
    xcb_ewmh_connection_t m_ewmh{};
    int m_screen = 0;
};

StackingHints::StackingHints(QString windowSystem)
    : d(std::make_unique<Private>(std::move(windowSystem)))
{}

StackingHints::~StackingHints() = default;

bool StackingHints::canKeepBelow()
{
    return d->canKeepBelow();
}

void StackingHints::keepBelow(quintptr window)
{
    d->keepBelow(xcb_window_t(window));
}
