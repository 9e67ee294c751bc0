#include "platform/LayerBackdrop.h"

#include "platform/LayerSurface_linux.h"
#include "platform/WaylandClient_linux.h"

#include <QList>

#include <wayland-client.h>

// A connection of its own for as long as the backdrop shows: hiding it is
// closing the connection, which takes every surface with it.
class LayerBackdrop::Private
{
public:
    ~Private() { hide(); }

    bool show(Painter paint, QString *refusal)
    {
        hide();
        refusal->clear();
        m_client = WaylandClient::open();
        if (!m_client)
            return false;
        *refusal = m_shell.bind(*m_client);
        if (!refusal->isEmpty()) {
            hide();
            return false;
        }
        m_paint = std::move(paint);
        m_outputs = m_client->bindOutputs();
        for (wl_output *output : std::as_const(m_outputs)) {
            auto *surface = new LayerSurface(*m_client, m_shell, output,
                                             LayerSurface::Cover::WholeOutput, m_paint);
            m_surfaces.append(surface);
            // The output went: so does its cover.
            QObject::connect(surface, &LayerSurface::closed, surface, [this, surface] {
                m_surfaces.removeOne(surface);
                surface->deleteLater();
            });
        }
        return true;
    }

    void hide()
    {
        qDeleteAll(m_surfaces);
        m_surfaces.clear();
        for (wl_output *output : std::as_const(m_outputs))
            wl_output_destroy(output);
        m_outputs.clear();
        m_shell.release();
        m_client.reset();
    }

    bool isShown() const { return m_client != nullptr; }

private:
    std::unique_ptr<WaylandClient> m_client;
    LayerShell m_shell;
    Painter m_paint;
    QList<wl_output *> m_outputs;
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
