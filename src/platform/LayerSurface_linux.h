#pragma once

#include <QObject>
#include <QSize>

#include <functional>

class WaylandClient;
struct wl_buffer;
struct wl_output;
struct wl_surface;
struct zwlr_layer_surface_v1;

// The globals a surface on the desktop's layers needs, bound on one connection.
struct LayerShell
{
    struct wl_compositor *compositor = nullptr;
    struct wl_shm *shm = nullptr;
    struct zwlr_layer_shell_v1 *layerShell = nullptr;

    // Binds them on `client`; why not, where the compositor lacks one.
    QString bind(WaylandClient &client);
    void release();
};

// A surface of ours on the compositor's bottom layer (wlroots' layer shell):
// above the wallpaper, beneath every window, never taking the keyboard. It is
// painted once per size the compositor gives it, in 32-bit xRGB (or ARGB
// where it is not opaque) pixels.
class LayerSurface : public QObject
{
    Q_OBJECT

public:
    using Painter = std::function<void(uchar *pixels, QSize size, qsizetype bytesPerLine)>;

    enum class Cover
    {
        // The whole output, also under panels that keep space of their own.
        WholeOutput,
        // One pixel in a corner, letting every click through.
        OnePixel
    };

    // output: nullptr lets the compositor choose.
    LayerSurface(WaylandClient &client, const LayerShell &shell, wl_output *output, Cover cover,
                 Painter paint);
    ~LayerSurface() override;

    wl_surface *surface() const { return m_surface; }
    // The output's scale: the surface is painted with as many pixels to each
    // of its points, so that a picture stays sharp on a dense screen.
    void setScale(int scale);

Q_SIGNALS:
    // The compositor took the surface away (its output went).
    void closed();

private:
    void configure(uint32_t serial, QSize size);
    // Paints anew where the size or the scale changed; commits in any case.
    void paint();

    WaylandClient &m_client;
    const LayerShell &m_shell;
    Cover m_cover;
    Painter m_paint;
    wl_surface *m_surface = nullptr;
    zwlr_layer_surface_v1 *m_layerSurface = nullptr;
    wl_buffer *m_buffer = nullptr;
    // As the compositor last configured it, in points.
    QSize m_size;
    int m_scale = 1;
    QSize m_paintedSize;
    int m_paintedScale = 1;
};
