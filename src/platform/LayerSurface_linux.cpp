#include "platform/LayerSurface_linux.h"

#include "platform/WaylandClient_linux.h"

#include <wayland-client.h>
// The protocol names an argument "namespace", a keyword of C++.
#define namespace layerNamespace
#include <wlr-layer-shell-unstable-v1-client-protocol.h>
#undef namespace

#include <sys/mman.h>
#include <unistd.h>

namespace {
// Nothing past the first version of the layer shell is needed; the
// compositor's third version sets a surface's scale.
constexpr uint32_t LayerShellVersion = 1;
constexpr uint32_t CompositorVersion = 3;

// A buffer of `size` pixels painted by `paint`, in memory shared with the
// compositor; nullptr where the memory cannot be had.
wl_buffer *paintedBuffer(wl_shm *shm, QSize size, bool opaque, const LayerSurface::Painter &paint)
{
    const qsizetype stride = qsizetype(size.width()) * 4;
    const qsizetype bytes = stride * size.height();
    const int fd = memfd_create("lantora-layer", MFD_CLOEXEC);
    if (fd < 0)
        return nullptr;
    wl_buffer *buffer = nullptr;
    void *pixels = MAP_FAILED;
    if (ftruncate(fd, off_t(bytes)) == 0)
        pixels = mmap(nullptr, size_t(bytes), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (pixels != MAP_FAILED) {
        paint(static_cast<uchar *>(pixels), size, stride);
        munmap(pixels, size_t(bytes));
        // The compositor maps the memory itself; the pool only hands it over.
        wl_shm_pool *pool = wl_shm_create_pool(shm, fd, int32_t(bytes));
        buffer =
            wl_shm_pool_create_buffer(pool, 0, size.width(), size.height(), int32_t(stride),
                                      opaque ? WL_SHM_FORMAT_XRGB8888 : WL_SHM_FORMAT_ARGB8888);
        wl_shm_pool_destroy(pool);
    }
    ::close(fd);
    return buffer;
}
} // namespace

QString LayerShell::bind(WaylandClient &client)
{
    layerShell =
        client.bind<zwlr_layer_shell_v1>(&zwlr_layer_shell_v1_interface, LayerShellVersion);
    if (!layerShell)
        return QStringLiteral("the compositor has no layer shell");
    compositor = client.bind<wl_compositor>(&wl_compositor_interface, CompositorVersion);
    shm = client.bind<wl_shm>(&wl_shm_interface, 1);
    if (!compositor || !shm)
        return QStringLiteral("the compositor offers no shared-memory surfaces");
    return {};
}

void LayerShell::release()
{
    if (layerShell)
        zwlr_layer_shell_v1_destroy(layerShell);
    if (shm)
        wl_shm_destroy(shm);
    if (compositor)
        wl_compositor_destroy(compositor);
    *this = {};
}

LayerSurface::LayerSurface(WaylandClient &client, const LayerShell &shell, wl_output *output,
                           Cover cover, Painter paint)
    : m_client(client), m_shell(shell), m_cover(cover), m_paint(std::move(paint))
{
    static const zwlr_layer_surface_v1_listener Listener{
        [](void *data, zwlr_layer_surface_v1 *, uint32_t serial, uint32_t width, uint32_t height) {
            static_cast<LayerSurface *>(data)->configure(serial, QSize(int(width), int(height)));
        },
        [](void *data, zwlr_layer_surface_v1 *) {
            Q_EMIT static_cast<LayerSurface *>(data)->closed();
        }};
    m_surface = wl_compositor_create_surface(shell.compositor);
    m_layerSurface = zwlr_layer_shell_v1_get_layer_surface(
        shell.layerShell, m_surface, output, ZWLR_LAYER_SHELL_V1_LAYER_BOTTOM, "lantora");
    zwlr_layer_surface_v1_add_listener(m_layerSurface, &Listener, this);
    zwlr_layer_surface_v1_set_keyboard_interactivity(
        m_layerSurface, ZWLR_LAYER_SURFACE_V1_KEYBOARD_INTERACTIVITY_NONE);
    if (cover == Cover::WholeOutput) {
        zwlr_layer_surface_v1_set_anchor(m_layerSurface, ZWLR_LAYER_SURFACE_V1_ANCHOR_TOP |
                                                             ZWLR_LAYER_SURFACE_V1_ANCHOR_BOTTOM |
                                                             ZWLR_LAYER_SURFACE_V1_ANCHOR_LEFT |
                                                             ZWLR_LAYER_SURFACE_V1_ANCHOR_RIGHT);
        // Size 0 × 0 with every edge anchored: the output's size. An exclusive
        // zone of -1 reaches under the panels too, as the wallpaper does.
        zwlr_layer_surface_v1_set_exclusive_zone(m_layerSurface, -1);
    } else {
        zwlr_layer_surface_v1_set_anchor(m_layerSurface, ZWLR_LAYER_SURFACE_V1_ANCHOR_TOP |
                                                             ZWLR_LAYER_SURFACE_V1_ANCHOR_LEFT);
        zwlr_layer_surface_v1_set_size(m_layerSurface, 1, 1);
        wl_region *nowhere = wl_compositor_create_region(shell.compositor);
        wl_surface_set_input_region(m_surface, nowhere);
        wl_region_destroy(nowhere);
    }
    // The first commit carries no picture: the compositor answers with the size.
    wl_surface_commit(m_surface);
    m_client.flush();
}

LayerSurface::~LayerSurface()
{
    zwlr_layer_surface_v1_destroy(m_layerSurface);
    wl_surface_destroy(m_surface);
    if (m_buffer)
        wl_buffer_destroy(m_buffer);
    m_client.flush();
}

void LayerSurface::setScale(int scale)
{
    const bool settable = wl_proxy_get_version(reinterpret_cast<wl_proxy *>(m_surface)) >=
                          WL_SURFACE_SET_BUFFER_SCALE_SINCE_VERSION;
    if (scale < 1 || scale == m_scale || !settable)
        return;
    m_scale = scale;
    // Before the first configure there is nothing to paint again.
    if (!m_size.isEmpty())
        paint();
}

void LayerSurface::configure(uint32_t serial, QSize size)
{
    zwlr_layer_surface_v1_ack_configure(m_layerSurface, serial);
    m_size = size;
    paint();
}

void LayerSurface::paint()
{
    if (m_size.isEmpty() || (m_size == m_paintedSize && m_scale == m_paintedScale)) {
        // Every configure is answered by a commit.
        wl_surface_commit(m_surface);
        m_client.flush();
        return;
    }
    wl_buffer *buffer =
        paintedBuffer(m_shell.shm, m_size * m_scale, m_cover == Cover::WholeOutput, m_paint);
    if (buffer) {
        if (m_scale != m_paintedScale)
            wl_surface_set_buffer_scale(m_surface, m_scale);
        wl_surface_attach(m_surface, buffer, 0, 0);
        wl_surface_damage(m_surface, 0, 0, m_size.width(), m_size.height());
    }
    wl_surface_commit(m_surface);
    // The compositor has taken what it shows from the old one.
    if (m_buffer)
        wl_buffer_destroy(m_buffer);
    m_buffer = buffer;
    m_paintedSize = buffer ? m_size : QSize();
    m_paintedScale = buffer ? m_scale : m_paintedScale;
    m_client.flush();
}
