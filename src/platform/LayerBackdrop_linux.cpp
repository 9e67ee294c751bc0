/*
 * Puts a layer-shell surface over each output on a Wayland connection opened just for the
 * backdrop, and hides the pointer over those surfaces. show() opens and binds everything, then
 * covers the outputs bound now and each one announced later. hide() tears it down with the
 * surfaces first and the connection last. Each LayerSurface is owned here and also goes when the
 * compositor closes it.
 */
#include "platform/LayerBackdrop.h"

#include "platform/LayerSurface_linux.h"
#include "platform/WaylandClient_linux.h"

#include <QList>

#include <wayland-client.h>

namespace {
// Over the backdrop the pointer is hidden, as over its windows elsewhere:
// every surface of this connection is the backdrop's.
class PointerHider
{
public:
    explicit PointerHider(WaylandClient &client)
        : m_seat(client.bind<wl_seat>(&wl_seat_interface, 1))
    {
        static const wl_seat_listener SeatListener{
            [](void *data, wl_seat *seat, uint32_t capabilities) {
                auto *hider = static_cast<PointerHider *>(data);
                // The seat may announce its capabilities more than once, so the pointer is taken
                // on the first announcement that has one and never twice.
                if ((capabilities & WL_SEAT_CAPABILITY_POINTER) && !hider->m_pointer) {
                    hider->m_pointer = wl_seat_get_pointer(seat);
                    wl_pointer_add_listener(hider->m_pointer, &PointerListener, nullptr);
                }
            },
            nullptr};
        if (m_seat)
            wl_seat_add_listener(m_seat, &SeatListener, this);
    }
    ~PointerHider()
    {
        if (m_pointer)
            wl_pointer_destroy(m_pointer);
        if (m_seat)
            wl_seat_destroy(m_seat);
    }
    PointerHider(const PointerHider &) = delete;
    PointerHider &operator=(const PointerHider &) = delete;

private:
    // Version 1 of the pointer sends these five events only.
    static constexpr wl_pointer_listener PointerListener{
        [](void *, wl_pointer *pointer, uint32_t serial, wl_surface *, wl_fixed_t, wl_fixed_t) {
            // A null surface hides the cursor for this entry, and the serial must be the enter
            // event's.
            wl_pointer_set_cursor(pointer, serial, nullptr, 0, 0);
        },
        [](void *, wl_pointer *, uint32_t, wl_surface *) {},
        [](void *, wl_pointer *, uint32_t, wl_fixed_t, wl_fixed_t) {},
        [](void *, wl_pointer *, uint32_t, uint32_t, uint32_t, uint32_t) {},
        [](void *, wl_pointer *, uint32_t, uint32_t, wl_fixed_t) {},
        nullptr,
        nullptr,
        nullptr,
        nullptr};

    wl_seat *m_seat;
    wl_pointer *m_pointer = nullptr;
};
} // namespace

// A connection of its own for as long as the backdrop shows: hiding it is
// closing the connection, which takes every surface with it.
class LayerBackdrop::Private
{
public:
    ~Private() { hide(); }

    bool show(Painter paint, QString *refusal)
    {
        // A second show starts from nothing: whatever an earlier one bound is dropped first.
        hide();
        refusal->clear();
        m_client = WaylandClient::open();
        // No Wayland session to ask, so this returns false with refusal left empty.
        if (!m_client)
            return false;
        *refusal = m_shell.bind(*m_client);
        if (!refusal->isEmpty()) {
            // Frees what the shell bound before it refused and closes the connection, so isShown()
            // reports false.
            hide();
            return false;
        }
        m_paint = std::move(paint);
        m_pointerHider = std::make_unique<PointerHider>(*m_client);
        const QList<wl_output *> outputs = m_client->bindOutputs();
        for (wl_output *output : outputs)
            cover(output);
        // Outputs that appear later are covered too, and the client as context ends this hookup
        // when it is reset.
        QObject::connect(m_client.get(), &WaylandClient::outputAdded, m_client.get(),
                         [this](uint32_t name) { cover(m_client->bindOutput(name)); });
        return true;
    }

    void hide()
    {
        // Surfaces go first because their destructors still flush through m_client, which is reset
        // last.
        qDeleteAll(m_surfaces);
        m_surfaces.clear();
        // Outputs stay listed even after their cover closed and are only destroyed here.
        for (wl_output *output : std::as_const(m_outputs))
            wl_output_destroy(output);
        m_outputs.clear();
        m_pointerHider.reset();
        m_shell.release();
        m_client.reset();
    }

    // True from a show() that opened a connection until hide(); a refused show() leaves it false.
    bool isShown() const { return m_client != nullptr; }

private:
    void cover(wl_output *output)
    {
        // Takes the output, which is destroyed in hide() and not when its cover closes.
        m_outputs.append(output);
        auto *surface =
            new LayerSurface(*m_client, m_shell, output, LayerSurface::Cover::WholeOutput, m_paint);
        m_surfaces.append(surface);
        // The output tells its scale before the surface's first configure.
        wl_output_add_listener(output, &OutputListener, surface);
        // The output went: so does its cover.
        QObject::connect(surface, &LayerSurface::closed, surface, [this, surface, output] {
            // Clears the data the OutputListener receives, so a later scale event reaches no
            // deleted surface.
            wl_proxy_set_user_data(reinterpret_cast<wl_proxy *>(output), nullptr);
            m_surfaces.removeOne(surface);
            // Deleted later, since this runs inside the surface's own closed signal.
            surface->deleteLater();
        });
    }

    // Version 2 of an output sends these four events only.
    static constexpr wl_output_listener OutputListener{
        [](void *, wl_output *, int32_t, int32_t, int32_t, int32_t, int32_t, const char *,
           const char *, int32_t) {},
        [](void *, wl_output *, uint32_t, int32_t, int32_t, int32_t) {},
        [](void *, wl_output *) {},
        [](void *data, wl_output *, int32_t factor) {
            // None once the output's cover has gone.
            if (data)
                static_cast<LayerSurface *>(data)->setScale(factor);
        },
        nullptr,
        nullptr};

    std::unique_ptr<WaylandClient> m_client;
    LayerShell m_shell;
    Painter m_paint;
    std::unique_ptr<PointerHider> m_pointerHider;
    QList<wl_output *> m_outputs;
    // Owned raw: removed on closed, otherwise deleted in hide().
    QList<LayerSurface *> m_surfaces;
};

LayerBackdrop::LayerBackdrop() : d(std::make_unique<Private>()) {}

LayerBackdrop::~LayerBackdrop() = default;

bool LayerBackdrop::show(Painter paint, QString *refusal)
{
    return d->show(std::move(paint), refusal);
}

void LayerBackdrop::hide()
{
    d->hide();
}

bool LayerBackdrop::isShown() const
{
    return d->isShown();
}
