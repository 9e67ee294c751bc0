#pragma once

#include <QSize>
#include <QString>

#include <functional>
#include <memory>

// Covers every screen beneath every window with a layer of the desktop, where
// the desktop has one for that: a Wayland compositor with wlroots' layer
// shell (sway and the kiosk compositors). Desktops that keep a window below
// the others instead take a window (see StackingHints); GNOME's mutter and
// weston have neither for other programs, and Windows needs none.
class LayerBackdrop
{
public:
    // Fills `size` pixels of 32-bit xRGB (QImage::Format_RGB32).
    using Painter = std::function<void(uchar *pixels, QSize size, qsizetype bytesPerLine)>;

    LayerBackdrop();
    ~LayerBackdrop();
    LayerBackdrop(const LayerBackdrop &) = delete;
    LayerBackdrop &operator=(const LayerBackdrop &) = delete;

    // Covers every screen there is now, each painted by `paint` at its size.
    // False where the desktop has no such layer; `refusal` then says why, or
    // is empty where there is no Wayland session to ask.
    bool show(Painter paint, QString *refusal);
    void hide();
    bool isShown() const;

private:
    class Private;
    std::unique_ptr<Private> d;
};
