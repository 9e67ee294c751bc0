#pragma once

#include "platform/LayerSurface_linux.h"

#include <QString>

#include <memory>

struct zwp_idle_inhibit_manager_v1;
struct zwp_idle_inhibitor_v1;

// Keeps a Wayland compositor from going idle (blanking, locking) for as long
// as it lives: an idle inhibitor on a surface of ours. The compositor honours
// it only while the surface is shown, so the surface is one transparent
// pixel on the bottom layer, there whether the backdrop is or not.
class WaylandIdleInhibit
{
public:
    // Nothing where the compositor lacks idle inhibitors or the layer shell,
    // and `refusal` says why; or where there is no compositor to ask, and
    // `refusal` is empty.
    static std::unique_ptr<WaylandIdleInhibit> hold(QString *refusal);
    ~WaylandIdleInhibit();
    WaylandIdleInhibit(const WaylandIdleInhibit &) = delete;
    WaylandIdleInhibit &operator=(const WaylandIdleInhibit &) = delete;

private:
    explicit WaylandIdleInhibit(std::unique_ptr<WaylandClient> client);

    std::unique_ptr<WaylandClient> m_client;
    LayerShell m_shell;
    zwp_idle_inhibit_manager_v1 *m_manager = nullptr;
    std::unique_ptr<LayerSurface> m_surface;
    zwp_idle_inhibitor_v1 *m_inhibitor = nullptr;
};
