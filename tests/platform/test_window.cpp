// A minimal X client for the window tests: maps one top-level window and stays
// until it is killed. With --net-wm-pid it also names its process in
// _NET_WM_PID, as many (not all) programs do. With --on-close=exit or
// --on-close=ignore it takes part in WM_DELETE_WINDOW and exits on the close
// request, or ignores it; without, the window manager can only cut it off.
#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

#include <unistd.h>

namespace {
xcb_atom_t internAtom(xcb_connection_t *connection, const char *name)
{
    xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, uint16_t(strlen(name)), name), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    free(reply);
    return atom;
}

bool hasOption(int argc, char **argv, const char *option)
{
    for (int i = 1; i < argc; ++i) {
        if (strcmp(argv[i], option) == 0)
            return true;
    }
    return false;
}
} // namespace

int main(int argc, char **argv)
{
    const bool setPid = hasOption(argc, argv, "--net-wm-pid");
    const bool exitOnClose = hasOption(argc, argv, "--on-close=exit");
    const bool ignoreClose = hasOption(argc, argv, "--on-close=ignore");
    int screenNumber = 0;
    xcb_connection_t *connection = xcb_connect(nullptr, &screenNumber);
    if (xcb_connection_has_error(connection))
        return 1;
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
    for (int i = 0; i < screenNumber; ++i)
        xcb_screen_next(&screens);
    const xcb_screen_t *screen = screens.data;

    const xcb_window_t window = xcb_generate_id(connection);
    xcb_create_window(connection, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, 320, 240, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
    static const char title[] = "test window";
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_NAME,
                        XCB_ATOM_STRING, 8, sizeof title - 1, title);
    if (setPid) {
        const uint32_t pid = uint32_t(getpid());
        xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window,
                            internAtom(connection, "_NET_WM_PID"), XCB_ATOM_CARDINAL, 32, 1, &pid);
    }
    const xcb_atom_t deleteWindow = internAtom(connection, "WM_DELETE_WINDOW");
    if (exitOnClose || ignoreClose) {
        xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window,
                            internAtom(connection, "WM_PROTOCOLS"), XCB_ATOM_ATOM, 32, 1,
                            &deleteWindow);
    }
    xcb_map_window(connection, window);
    xcb_flush(connection);

    while (xcb_generic_event_t *event = xcb_wait_for_event(connection)) {
        const bool closeRequest =
            (event->response_type & ~0x80) == XCB_CLIENT_MESSAGE &&
            reinterpret_cast<xcb_client_message_event_t *>(event)->data.data32[0] == deleteWindow;
        free(event);
        if (closeRequest && exitOnClose)
            break;
    }
    xcb_disconnect(connection);
    return 0;
}
