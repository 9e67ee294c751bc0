#include "platform/EwmhDesktop_linux.h"

#include <QtGlobal>

#include <algorithm>

bool isX11Session()
{
    return !qEnvironmentVariableIsEmpty("DISPLAY") &&
           qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

bool ewmhWindowManagerSupports(xcb_ewmh_connection_t *ewmh, int screen,
                               std::initializer_list<xcb_atom_t> features)
{
    const xcb_window_t root = ewmh->screens[screen]->root;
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
    if (!hasCheck || !supportsAll)
        return false;
    xcb_window_t named = XCB_WINDOW_NONE;
    return xcb_ewmh_get_supporting_wm_check_reply(
               ewmh, xcb_ewmh_get_supporting_wm_check(ewmh, checkWindow), &named, nullptr) &&
           named == checkWindow;
}
