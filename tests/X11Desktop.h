/*
 * Reads what an EWMH window manager publishes about its windows, over a display connection that
 * belongs to the test alone, so tests can check the program's windows from outside. The
 * constructor connects to the default display and loads the EWMH atoms, and isOpen() reports
 * whether both worked; the queries that use the atoms or the screen need that. The two list
 * queries go through windowList, which copies a property reply into a list and frees it. The other
 * queries send their own request and free their own reply. A failed request gives an empty list or
 * title, a zero rectangle or XCB_WINDOW_NONE instead of an error.
 */
#pragma once

#include <QList>
#include <QString>

#include <xcb/xcb.h>
#include <xcb/xcb_ewmh.h>

#include <algorithm>
#include <cstdlib>

// What the window manager shows, read from the test's own connection to the display.
class X11Desktop
{
public:
    X11Desktop()
    {
        // A null display name means the DISPLAY environment variable; m_screen receives that
        // display's default screen number, which the EWMH requests and root() then use.
        m_connection = xcb_connect(nullptr, &m_screen);
        // After a failed connection the atoms are never set up, so m_hasAtoms stays false and
        // isOpen() reports the failure; the destructor still disconnects the connection object.
        if (xcb_connection_has_error(m_connection))
            return;
        // Sends every atom request first and then collects the replies; a zero result leaves
        // m_hasAtoms false.
        m_hasAtoms = xcb_ewmh_init_atoms_replies(
            &m_ewmh, xcb_ewmh_init_atoms(m_connection, &m_ewmh), nullptr);
    }

    ~X11Desktop()
    {
        // The EWMH data is wiped only when its set-up succeeded.
        if (m_hasAtoms)
            xcb_ewmh_connection_wipe(&m_ewmh);
        xcb_disconnect(m_connection);
    }

    X11Desktop(const X11Desktop &) = delete;
    X11Desktop &operator=(const X11Desktop &) = delete;

    // True only when both the connection and the atom set-up succeeded.
    bool isOpen() const { return m_hasAtoms; }
    xcb_connection_t *connection() const { return m_connection; }
    xcb_ewmh_connection_t *ewmh() { return &m_ewmh; }

    // The windows the window manager manages, oldest first.
    QList<xcb_window_t> clients()
    {
        return windowList(xcb_ewmh_get_client_list(&m_ewmh, m_screen),
                          xcb_ewmh_get_client_list_reply);
    }

    // The same windows, bottom-most first.
    QList<xcb_window_t> stacking()
    {
        return windowList(xcb_ewmh_get_client_list_stacking(&m_ewmh, m_screen),
                          xcb_ewmh_get_client_list_stacking_reply);
    }

    // The first client whose title is `name`; 0 while there is none.
    xcb_window_t clientNamed(const QString &name)
    {
        const QList<xcb_window_t> windows = clients();
        const auto found = std::find_if(windows.cbegin(), windows.cend(),
                                        [&](xcb_window_t window) { return title(window) == name; });
        // 0 and XCB_WINDOW_NONE are the same value, so callers can test either.
        return found == windows.cend() ? 0 : *found;
    }

    QString title(xcb_window_t window)
    {
        // Reads WM_NAME of any type, up to 1024 four-byte units, so a longer title comes back cut
        // short; the bytes are decoded as UTF-8 whatever type they are stored as.
        xcb_get_property_reply_t *reply =
            xcb_get_property_reply(m_connection,
                                   xcb_get_property(m_connection, 0, window, XCB_ATOM_WM_NAME,
                                                    XCB_GET_PROPERTY_TYPE_ANY, 0, 1024),
                                   nullptr);
        QString name;
        if (reply) {
            name = QString::fromUtf8(static_cast<const char *>(xcb_get_property_value(reply)),
                                     xcb_get_property_value_length(reply));
        }
        // free(nullptr) does nothing, so a failed request needs no branch here.
        free(reply);
        return name;
    }

    QList<xcb_atom_t> states(xcb_window_t window)
    {
        QList<xcb_atom_t> states;
        xcb_ewmh_get_atoms_reply_t reply;
        if (xcb_ewmh_get_wm_state_reply(&m_ewmh, xcb_ewmh_get_wm_state(&m_ewmh, window), &reply,
                                        nullptr)) {
            // Copied out before the wipe frees the reply's atom array; an unreadable _NET_WM_STATE
            // gives an empty list.
            states = QList<xcb_atom_t>(reply.atoms, reply.atoms + reply.atoms_len);
            xcb_ewmh_get_atoms_reply_wipe(&reply);
        }
        return states;
    }

    // The window's place and size on the screen.
    xcb_rectangle_t frame(xcb_window_t window)
    {
        xcb_rectangle_t frame{};
        xcb_get_geometry_reply_t *geometry =
            xcb_get_geometry_reply(m_connection, xcb_get_geometry(m_connection, window), nullptr);
        // Geometry's own x and y are relative to the parent, which a reparenting manager makes its
        // frame, so the window's top-left is translated to root coordinates instead.
        xcb_translate_coordinates_reply_t *origin = xcb_translate_coordinates_reply(
            m_connection, xcb_translate_coordinates(m_connection, window, root(), 0, 0), nullptr);
        // If either reply is missing, the result is the all-zero rectangle.
        if (geometry && origin)
            frame = {origin->dst_x, origin->dst_y, geometry->width, geometry->height};
        free(geometry);
        free(origin);
        return frame;
    }

    xcb_rectangle_t screenArea() const
    {
        // m_ewmh.screens is filled by the atom set-up, so this, like root(), needs isOpen().
        const xcb_screen_t *screen = m_ewmh.screens[m_screen];
        return {0, 0, screen->width_in_pixels, screen->height_in_pixels};
    }

    // The window that holds the keyboard focus.
    xcb_window_t inputFocus()
    {
        xcb_get_input_focus_reply_t *reply =
            xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr);
        // No reply gives XCB_WINDOW_NONE.
        const xcb_window_t focus = reply ? reply->focus : xcb_window_t(XCB_WINDOW_NONE);
        free(reply);
        return focus;
    }

    xcb_window_t activeWindow()
    {
        // Starts as none, which is the answer kept when the manager gives no _NET_ACTIVE_WINDOW
        // reply.
        xcb_window_t active = XCB_WINDOW_NONE;
        xcb_ewmh_get_active_window_reply(&m_ewmh, xcb_ewmh_get_active_window(&m_ewmh, m_screen),
                                         &active, nullptr);
        return active;
    }

private:
    xcb_window_t root() const { return m_ewmh.screens[m_screen]->root; }

    // Shared by clients() and stacking(): the reply function passed in matches the cookie, and the
    // windows are copied out before the reply is wiped.
    template <typename Reply>
    QList<xcb_window_t> windowList(xcb_get_property_cookie_t cookie, Reply reply)
    {
        QList<xcb_window_t> windows;
        xcb_ewmh_get_windows_reply_t list;
        if (reply(&m_ewmh, cookie, &list, nullptr)) {
            windows = QList<xcb_window_t>(list.windows, list.windows + list.windows_len);
            xcb_ewmh_get_windows_reply_wipe(&list);
        }
        return windows;
    }

    xcb_connection_t *m_connection = nullptr;
    int m_screen = 0;
    // Zero-filled until the constructor's atom set-up fills it.
    xcb_ewmh_connection_t m_ewmh{};
    bool m_hasAtoms = false;
};
