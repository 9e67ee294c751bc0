// A minimal X client for the window tests: maps one top-level window and stays
// until it is killed. It never draws; the server fills it white. With
// --net-wm-pid it also names its process in _NET_WM_PID, as many (not all)
// programs do. With --on-close=exit or --on-close=ignore it takes part in
// WM_DELETE_WINDOW and exits on the close request, or ignores it; without,
// the window manager can only cut it off.
// With --ping it takes part in _NET_WM_PING and answers every ping, noting the
// time of its last answer (CLOCK_MONOTONIC, in milliseconds) in the file that
// --answer-log=FILE names; with --stop-answering-after=MS it stops taking its
// events after MS milliseconds, as a program that hangs does, and runs on.
#include "platform/EwmhDesktop_linux.h"

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include <poll.h>
#include <unistd.h>

namespace {
bool hasOption(int argc, char **argv, const char *option)
{
    for (int i = 1; i < argc; ++i) {
        if (strcmp(argv[i], option) == 0)
            return true;
    }
    return false;
}

// The text after `prefix` of the option that starts with it; nullptr for none.
const char *optionValue(int argc, char **argv, const char *prefix)
{
    for (int i = 1; i < argc; ++i) {
        if (strncmp(argv[i], prefix, strlen(prefix)) == 0)
            return argv[i] + strlen(prefix);
    }
    return nullptr;
}

long long monotonicMs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * 1000LL + now.tv_nsec / 1000000;
}

void noteAnswer(const char *log)
{
    if (!log)
        return;
    if (FILE *file = fopen(log, "w")) {
        fprintf(file, "%lld\n", monotonicMs());
        fclose(file);
    }
}
} // namespace

int main(int argc, char **argv)
{
    const bool setPid = hasOption(argc, argv, "--net-wm-pid");
    const bool exitOnClose = hasOption(argc, argv, "--on-close=exit");
    const bool ignoreClose = hasOption(argc, argv, "--on-close=ignore");
    const bool answerPings = hasOption(argc, argv, "--ping");
    const char *answerLog = optionValue(argc, argv, "--answer-log=");
    const char *stopAfter = optionValue(argc, argv, "--stop-answering-after=");
    const long long stopAt = stopAfter ? monotonicMs() + atoll(stopAfter) : -1;
    int screenNumber = 0;
    xcb_connection_t *connection = xcb_connect(nullptr, &screenNumber);
    if (xcb_connection_has_error(connection))
        return 1;
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
    for (int i = 0; i < screenNumber; ++i)
        xcb_screen_next(&screens);
    const xcb_screen_t *screen = screens.data;

    const xcb_window_t window = xcb_generate_id(connection);
    // The server paints the background: under XWayland a window shows only
    // once it has content.
    const uint32_t background = screen->white_pixel;
    xcb_create_window(connection, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, 320, 240, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, XCB_CW_BACK_PIXEL,
                      &background);
    static const char title[] = "test window";
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_NAME,
                        XCB_ATOM_STRING, 8, sizeof title - 1, title);
    if (hasOption(argc, argv, "--wm-class")) {
        // Named as most X11 programs name themselves: after their program file.
        const char *program = strrchr(argv[0], '/') ? strrchr(argv[0], '/') + 1 : argv[0];
        const std::string names = std::string(program) + '\0' + program + '\0';
        xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_CLASS,
                            XCB_ATOM_STRING, 8, uint32_t(names.size()), names.data());
    }
    if (setPid) {
        const uint32_t pid = uint32_t(getpid());
        xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window,
                            internAtom(connection, "_NET_WM_PID"), XCB_ATOM_CARDINAL, 32, 1, &pid);
    }
    const xcb_atom_t protocols = internAtom(connection, "WM_PROTOCOLS");
    const xcb_atom_t deleteWindow = internAtom(connection, "WM_DELETE_WINDOW");
    const xcb_atom_t ping = internAtom(connection, "_NET_WM_PING");
    std::vector<xcb_atom_t> taken;
    if (exitOnClose || ignoreClose)
        taken.push_back(deleteWindow);
    if (answerPings)
        taken.push_back(ping);
    if (!taken.empty()) {
        xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, protocols, XCB_ATOM_ATOM, 32,
                            uint32_t(taken.size()), taken.data());
    }
    xcb_map_window(connection, window);
    xcb_flush(connection);

    pollfd events{xcb_get_file_descriptor(connection), POLLIN, 0};
    for (;;) {
        if (stopAt >= 0 && monotonicMs() >= stopAt) {
            // Hung: nothing is taken from the connection any more.
            for (;;)
                pause();
        }
        poll(&events, 1, stopAt >= 0 ? int(std::max(0LL, stopAt - monotonicMs())) : -1);
        bool closeRequest = false;
        while (xcb_generic_event_t *event = xcb_poll_for_event(connection)) {
            auto *message = reinterpret_cast<xcb_client_message_event_t *>(event);
            if ((event->response_type & ~0x80) == XCB_CLIENT_MESSAGE &&
                message->type == protocols) {
                closeRequest |= message->data.data32[0] == deleteWindow;
                if (message->data.data32[0] == ping && message->window == window) {
                    // The answer goes back to the root window, for the window manager.
                    message->window = screen->root;
                    xcb_send_event(connection, 0, screen->root,
                                   XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY |
                                       XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                                   reinterpret_cast<const char *>(message));
                    xcb_flush(connection);
                    noteAnswer(answerLog);
                }
            }
            free(event);
        }
        if ((closeRequest && exitOnClose) || xcb_connection_has_error(connection))
            break;
    }
    xcb_disconnect(connection);
    return 0;
}
