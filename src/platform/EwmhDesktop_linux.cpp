/*
 * Finds the top-level client windows on an X server, which processes made them, and talks to them
 * with WM_PROTOCOLS messages, all over one xcb connection. openEwmhConnection() must succeed
 * before any other call: it fills the connection, the xcb_ewmh_connection_t and the screen index
 * that the others take, and closeEwmhConnection() releases them. managedWindows() uses the EWMH
 * client list when a live window manager offers one, and otherwise walks the window tree looking
 * for WM_STATE. windowProcesses() and WindowOwners::learn() then map those windows to process ids.
 * Requests are sent in batches before any reply is read, so each batch costs about one round trip.
 */
#include "platform/EwmhDesktop_linux.h"

#include <QtGlobal>

#include <xcb/res.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

bool isX11Session()
{
    // A set WAYLAND_DISPLAY means X11 programs run under XWayland, so the session is not counted
    // as X11 even when DISPLAY is also set.
    return !qEnvironmentVariableIsEmpty("DISPLAY") &&
           qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

bool hasXServer()
{
    return !qEnvironmentVariableIsEmpty("DISPLAY");
}

bool windowTakesPart(xcb_connection_t *connection, xcb_window_t window, xcb_atom_t protocols,
                     xcb_atom_t protocol)
{
    // Reads up to 64 32-bit items. A failed request gives a null reply and a missing property
    // gives format 0, and both count as not taking part.
    xcb_get_property_reply_t *reply = xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, window, protocols, XCB_ATOM_ATOM, 0, 64),
        nullptr);
    bool takes = false;
    if (reply && reply->format == 32) {
        const auto *atoms = static_cast<const xcb_atom_t *>(xcb_get_property_value(reply));
        // The value length is in bytes, so dividing by the atom size gives the count; for example,
        // 12 bytes hold three protocols.
        const int count = xcb_get_property_value_length(reply) / int(sizeof(xcb_atom_t));
        takes = std::find(atoms, atoms + count, protocol) != atoms + count;
    }
    free(reply);
    return takes;
}

void sendProtocolMessage(xcb_connection_t *connection, xcb_window_t window, xcb_atom_t protocols,
                         xcb_atom_t protocol, quint32 time, std::initializer_list<quint32> data)
{
    // Zero-initialised, so the unused data words and the sequence field go out as zeros.
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = window;
    message.type = protocols;
    // Word 0 names the protocol, word 1 holds the timestamp, and words 2 to 4 hold the protocol's
    // own data.
    message.data.data32[0] = protocol;
    message.data.data32[1] = time;
    // A client message has only five 32-bit words, so any data past three words is dropped.
    std::copy_n(data.begin(), std::min<size_t>(data.size(), 3), &message.data.data32[2]);
    // No mask: the event goes to the program that made the window.
    xcb_send_event(connection, 0, window, XCB_EVENT_MASK_NO_EVENT,
                   reinterpret_cast<const char *>(&message));
}

bool ewmhWindowManagerSupports(xcb_ewmh_connection_t *ewmh, int screen,
                               std::initializer_list<xcb_atom_t> features)
{
    const xcb_window_t root = ewmh->screens[screen]->root;
    // Both requests go out before either reply is read, so they share one wait.
    const auto rootCheckCookie = xcb_ewmh_get_supporting_wm_check(ewmh, root);
    const auto supportedCookie = xcb_ewmh_get_supported(ewmh, screen);
    xcb_window_t checkWindow = XCB_WINDOW_NONE;
    const bool hasCheck =
        xcb_ewmh_get_supporting_wm_check_reply(ewmh, rootCheckCookie, &checkWindow, nullptr);
    xcb_ewmh_get_atoms_reply_t supported;
    bool supportsAll = false;
    if (xcb_ewmh_get_supported_reply(ewmh, supportedCookie, &supported, nullptr)) {
        const xcb_atom_t *begin = supported.atoms;
        const xcb_atom_t *end = begin + supported.atoms_len;
        supportsAll = std::all_of(features.begin(), features.end(), [&](xcb_atom_t feature) {
            return std::find(begin, end, feature) != end;
        });
        xcb_ewmh_get_atoms_reply_wipe(&supported);
    }
    // Both replies are read before this test, so neither request is left unanswered.
    if (!hasCheck || !supportsAll)
        return false;
    // The check window must name itself in its own _NET_SUPPORTING_WM_CHECK. A stale id left by a
    // window manager that has gone either cannot be read or names some other window.
    xcb_window_t named = XCB_WINDOW_NONE;
    return xcb_ewmh_get_supporting_wm_check_reply(
               ewmh, xcb_ewmh_get_supporting_wm_check(ewmh, checkWindow), &named, nullptr) &&
           named == checkWindow;
}

QList<xcb_window_t> clientList(xcb_ewmh_connection_t *ewmh, int screen)
{
    QList<xcb_window_t> clients;
    xcb_ewmh_get_windows_reply_t list;
    if (xcb_ewmh_get_client_list_reply(ewmh, xcb_ewmh_get_client_list(ewmh, screen), &list,
                                       nullptr)) {
        // Copies the ids before the wipe frees the library's buffer; a failed request leaves the
        // list empty.
        clients = QList<xcb_window_t>(list.windows, list.windows + list.windows_len);
        xcb_ewmh_get_windows_reply_wipe(&list);
    }
    return clients;
}

namespace {
// The direct children of `parent`, in the order the server reports them; empty when the query
// fails.
QList<xcb_window_t> childrenOf(xcb_connection_t *connection, xcb_window_t parent)
{
    QList<xcb_window_t> children;
    if (xcb_query_tree_reply_t *tree =
            xcb_query_tree_reply(connection, xcb_query_tree(connection, parent), nullptr)) {
        const xcb_window_t *first = xcb_query_tree_children(tree);
        children = QList<xcb_window_t>(first, first + xcb_query_tree_children_length(tree));
        free(tree);
    }
    return children;
}

// Of `windows`, those that carry WM_STATE (all questions sent before the
// first answer is read); the others go to `unmarked`.
QList<xcb_window_t> withWmState(xcb_connection_t *connection, xcb_atom_t wmState,
                                const QList<xcb_window_t> &windows, QList<xcb_window_t> *unmarked)
{
    // Every property request goes out before the first reply is read, so n windows cost about one
    // round trip, not n.
    QList<xcb_get_property_cookie_t> cookies;
    for (xcb_window_t window : windows)
        cookies << xcb_get_property(connection, 0, window, wmState, wmState, 0, 1);
    QList<xcb_window_t> marked;
    for (qsizetype i = 0; i < windows.size(); ++i) {
        xcb_get_property_reply_t *reply = xcb_get_property_reply(connection, cookies[i], nullptr);
        if (reply && reply->type == wmState)
            marked << windows[i];
        else if (unmarked)
            *unmarked << windows[i];
        free(reply);
    }
    return marked;
}
} // namespace

QList<xcb_window_t> managedWindows(xcb_connection_t *connection, xcb_ewmh_connection_t *ewmh,
                                   int screen)
{
    // Without a live window manager that advertises _NET_CLIENT_LIST, the window tree is searched
    // instead.
    if (ewmhWindowManagerSupports(ewmh, screen, {ewmh->_NET_CLIENT_LIST}))
        return clientList(ewmh, screen);
    // With no WM_STATE atom on the server, no window can carry the mark, so the result is empty.
    const xcb_atom_t wmState = internAtom(connection, "WM_STATE");
    if (wmState == XCB_ATOM_NONE)
        return {};
    // A reparenting window manager puts each client window into a frame of its own.
    QList<xcb_window_t> frames;
    // Top-level windows that carry WM_STATE are clients themselves. The rest are taken as possible
    // frames, and their children are checked one level down.
    QList<xcb_window_t> managed = withWmState(
        connection, wmState, childrenOf(connection, ewmh->screens[screen]->root), &frames);
    for (xcb_window_t frame : std::as_const(frames))
        managed += withWmState(connection, wmState, childrenOf(connection, frame), nullptr);
    return managed;
}

bool serverKnowsWindowProcesses(xcb_connection_t *connection)
{
    const xcb_query_extension_reply_t *res = xcb_get_extension_data(connection, &xcb_res_id);
    // A null or absent extension record means the server has no X-Resource, so process ids must
    // come from _NET_WM_PID.
    if (!res || !res->present)
        return false;
    xcb_res_query_version_reply_t *version =
        xcb_res_query_version_reply(connection, xcb_res_query_version(connection, 1, 2), nullptr);
    // Client-id queries need X-Resource 1.2 or later; for example, 1.1 fails while 1.2 and 2.0
    // pass. A failed version request counts as not knowing.
    const bool knows = version && (version->server_major > 1 ||
                                   (version->server_major == 1 && version->server_minor >= 2));
    free(version);
    return knows;
}

QHash<xcb_window_t, qint64> windowProcesses(xcb_ewmh_connection_t *ewmh,
                                            const QList<xcb_window_t> &windows,
                                            bool serverKnowsProcesses)
{
    xcb_connection_t *connection = ewmh->connection;
    QHash<xcb_window_t, qint64> owners;
    std::vector<xcb_res_query_client_ids_cookie_t> idCookies;
    // One client-id request per window is sent before any reply is read, and idCookies[i] matches
    // windows[i].
    if (serverKnowsProcesses) {
        for (xcb_window_t window : windows) {
            const xcb_res_client_id_spec_t spec{window, XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID};
            idCookies.push_back(xcb_res_query_client_ids(connection, 1, &spec));
        }
    }
    QList<xcb_window_t> unknown;
    for (qsizetype i = 0; i < windows.size(); ++i) {
        qint64 pid = 0;
        if (serverKnowsProcesses) {
            xcb_res_query_client_ids_reply_t *reply =
                xcb_res_query_client_ids_reply(connection, idCookies[i], nullptr);
            // A null reply gives a default iterator with rem 0, so the loop does not run and pid
            // stays 0.
            for (auto it = reply ? xcb_res_query_client_ids_ids_iterator(reply)
                                 : xcb_res_client_id_value_iterator_t{};
                 it.rem > 0; xcb_res_client_id_value_next(&it)) {
                // If several values carry a pid, the last one read wins.
                if ((it.data->spec.mask & XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID) &&
                    xcb_res_client_id_value_value_length(it.data) > 0)
                    pid = qint64(*xcb_res_client_id_value_value(it.data));
            }
            free(reply);
        }
        owners.insert(windows.at(i), pid);
        // Windows the server could not place, or placed at pid 0, fall back to _NET_WM_PID. Those
        // that do not set it keep the 0 stored above.
        if (pid <= 0)
            unknown.append(windows.at(i));
    }

    std::vector<xcb_get_property_cookie_t> pidCookies;
    for (xcb_window_t window : std::as_const(unknown))
        pidCookies.push_back(xcb_ewmh_get_wm_pid(ewmh, window));
    for (qsizetype i = 0; i < unknown.size(); ++i) {
        uint32_t pid = 0;
        if (xcb_ewmh_get_wm_pid_reply(ewmh, pidCookies[i], &pid, nullptr))
            owners.insert(unknown.at(i), qint64(pid));
    }
    return owners;
}

// Rebuilds the owner map for `clients`. Owners already known are carried over without asking, only
// windows new to the list are looked up, and windows no longer listed drop out because the old map
// is replaced as a whole.
void WindowOwners::learn(xcb_ewmh_connection_t *ewmh, const QList<xcb_window_t> &clients,
                         bool serverKnowsProcesses)
{
    QHash<xcb_window_t, qint64> owners;
    QList<xcb_window_t> fresh;
    for (xcb_window_t window : clients) {
        const auto known = m_owners.constFind(window);
        if (known != m_owners.cend())
            owners.insert(window, known.value());
        else
            fresh.append(window);
    }
    // The fresh windows were not in the old map, so this merge adds their entries without
    // overwriting any carried-over owner.
    owners.insert(windowProcesses(ewmh, fresh, serverKnowsProcesses));
    m_owners = owners;
}

bool openEwmhConnection(xcb_connection_t *&connection, xcb_ewmh_connection_t &ewmh, int &screen)
{
    // A null display name means the DISPLAY variable is used. A failed connect still gives a
    // connection object in an error state, and that object is disconnected below.
    connection = xcb_connect(nullptr, &screen);
    if (xcb_connection_has_error(connection) ||
        !xcb_ewmh_init_atoms_replies(&ewmh, xcb_ewmh_init_atoms(connection, &ewmh), nullptr)) {
        xcb_disconnect(connection);
        connection = nullptr;
        return false;
    }
    // The screen number taken from the display name may be one the server does not have; for
    // example, screen 2 on a server with two screens.
    if (screen >= ewmh.nb_screens) {
        // The atoms are set up by now, so the full close is used to release them as well.
        closeEwmhConnection(connection, ewmh);
        return false;
    }
    return true;
}

void closeEwmhConnection(xcb_connection_t *&connection, xcb_ewmh_connection_t &ewmh)
{
    if (!connection)
        return;
    xcb_ewmh_connection_wipe(&ewmh);
    xcb_disconnect(connection);
    connection = nullptr;
}

xcb_atom_t internAtom(xcb_connection_t *connection, const char *name)
{
    // only_if_exists is 0, so the server creates the atom if it does not exist yet. XCB_ATOM_NONE
    // therefore comes only from a failed request.
    xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, uint16_t(strlen(name)), name), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    free(reply);
    return atom;
}
