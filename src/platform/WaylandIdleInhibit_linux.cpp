/*
 * Holds an idle inhibitor on a Wayland connection of its own. hold opens the connection and checks
 * for the inhibit manager. It then binds the layer shell, shows a one-pixel layer surface and
 * attaches the inhibitor to that surface. The destructor takes the pieces down in the reverse
 * order. The connection, as the first member declared, is destroyed after all the others.
 */
#include "platform/WaylandIdleInhibit_linux.h"

#include "platform/WaylandClient_linux.h"

#include <idle-inhibit-unstable-v1-client-protocol.h>

#include <cstring>

std::unique_ptr<WaylandIdleInhibit> WaylandIdleInhibit::hold(QString *refusal)
{
    std::unique_ptr<WaylandClient> client = WaylandClient::open();
    // Cleared first, so that a missing compositor returns with an empty refusal.
    refusal->clear();
    if (!client)
        return nullptr;
    if (!client->offers(&zwp_idle_inhibit_manager_v1_interface)) {
        *refusal = QStringLiteral("the compositor offers no idle inhibitor");
        return nullptr;
    }
    std::unique_ptr<WaylandIdleInhibit> inhibit(new WaylandIdleInhibit(std::move(client)));
    if (const QString missing = inhibit->m_shell.bind(*inhibit->m_client); !missing.isEmpty()) {
        *refusal = missing + QStringLiteral(" to show the inhibitor's surface on");
        return nullptr;
    }
    inhibit->m_manager = inhibit->m_client->bind<zwp_idle_inhibit_manager_v1>(
        &zwp_idle_inhibit_manager_v1_interface, 1);
    inhibit->m_surface = std::make_unique<LayerSurface>(
        *inhibit->m_client, inhibit->m_shell, nullptr, LayerSurface::Cover::OnePixel,
        [](uchar *pixels, QSize size, qsizetype bytesPerLine) {
            // Every byte of every row, padding included, is set to zero.
            std::memset(pixels, 0, size_t(bytesPerLine * size.height()));
        });
    inhibit->m_inhibitor = zwp_idle_inhibit_manager_v1_create_inhibitor(
        inhibit->m_manager, inhibit->m_surface->surface());
    // The requests so far are only queued; flushing sends them now, without waiting for the event
    // loop.
    inhibit->m_client->flush();
    return inhibit;
}

WaylandIdleInhibit::WaylandIdleInhibit(std::unique_ptr<WaylandClient> client)
    : m_client(std::move(client))
{}

WaylandIdleInhibit::~WaylandIdleInhibit()
{
    if (m_inhibitor)
        zwp_idle_inhibitor_v1_destroy(m_inhibitor);
    // The surface goes after the inhibitor made on it, and before the shell it is shown with is
    // released.
    m_surface.reset();
    if (m_manager)
        zwp_idle_inhibit_manager_v1_destroy(m_manager);
    m_shell.release();
    // The connection goes last, taking with it whatever is left.
}
