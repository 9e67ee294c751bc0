/*
 * Checks stored window bounds against the screens' available areas in 64-bit arithmetic. It picks
 * the screen the frame opens on and caps the frame's size to that screen. It then checks that some
 * screen holds the top of the frame, and centres the frame on the primary screen when none does.
 * Bounds that need neither change come back untouched; changed ones are turned back into the
 * window's own size by taking the frame off.
 */
#include "ui/DesktopFit.h"

#include <QtGlobal>

#include <algorithm>

namespace {
// The part of the title bar that one screen must hold for the window to be reachable.
constexpr qint64 TitleBarWidth = 64;
constexpr qint64 TitleBarHeight = 32;

// A rectangle in 64 bits: stored values may be anywhere in the int range, and
// their sums must not wrap.
struct Area
{
    qint64 left;
    qint64 top;
    qint64 width;
    qint64 height;

    Area(qint64 left, qint64 top, qint64 width, qint64 height)
        : left(left), top(top), width(width), height(height)
    {}
    explicit Area(const QRect &rect) : Area(rect.x(), rect.y(), rect.width(), rect.height()) {}

    // Right and bottom are exclusive: left 0 with width 100 gives right 100, which contains()
    // treats as outside.
    qint64 right() const { return left + width; }
    qint64 bottom() const { return top + height; }
    bool contains(qint64 x, qint64 y) const
    {
        return x >= left && x < right() && y >= top && y < bottom();
    }
    qint64 overlapWidth(const Area &other) const
    {
        // Zero when the two are apart; for example, spans [0,100) and [80,200) overlap by 20.
        return std::max<qint64>(0, std::min(right(), other.right()) - std::max(left, other.left));
    }
    qint64 overlapHeight(const Area &other) const
    {
        return std::max<qint64>(0, std::min(bottom(), other.bottom()) - std::max(top, other.top));
    }
};

Area screenOf(const Area &window, const QList<Area> &screens, const Area &primary)
{
    // The first screen in the list that holds the top-left corner wins.
    for (const Area &screen : screens) {
        if (screen.contains(window.left, window.top))
            return screen;
    }
    // Only a strictly larger overlap replaces the choice, so ties keep the earlier screen, and a
    // frame on no screen falls back to the primary one.
    const Area *most = &primary;
    qint64 mostOverlap = 0;
    for (const Area &screen : screens) {
        const qint64 overlap = window.overlapWidth(screen) * window.overlapHeight(screen);
        if (overlap > mostOverlap) {
            mostOverlap = overlap;
            most = &screen;
        }
    }
    return *most;
}

bool titleBarOnAScreen(const Area &window, const QList<Area> &screens)
{
    // A strip as wide as the whole frame and 32 pixels tall, taken from its top.
    const Area titleBar(window.left, window.top, window.width, TitleBarHeight);
    return std::any_of(screens.cbegin(), screens.cend(), [&titleBar](const Area &screen) {
        // One screen must hold both amounts; a strip split between two screens, each holding less,
        // does not count.
        return titleBar.overlapWidth(screen) >= TitleBarWidth &&
               titleBar.overlapHeight(screen) >= TitleBarHeight;
    });
}
} // namespace

WindowBounds fitToDesktop(const WindowBounds &stored, const QSize &minimumSize,
                          const QMargins &frame, const QList<QRect> &availableAreas,
                          const QRect &primaryArea)
{
    if (availableAreas.isEmpty())
        return stored;
    QList<Area> screens;
    for (const QRect &area : availableAreas)
        screens.append(Area(area));
    const Area primary(primaryArea);

    // The frame's own rectangle: the window with its title bar and borders.
    const qint64 frameWidth = frame.left() + frame.right();
    const qint64 frameHeight = frame.top() + frame.bottom();
    // The size is raised to the minimum before the frame is added: a stored width of 250 with a
    // minimum of 300 and borders of 4 on each side gives 308.
    Area window(stored.left, stored.top, std::max(stored.width, minimumSize.width()) + frameWidth,
                std::max(stored.height, minimumSize.height()) + frameHeight);
    const Area screen = screenOf(window, screens, primary);
    // Noted before the size is capped, because the caps below hide whether anything changed.
    const bool tooLarge = window.width > screen.width || window.height > screen.height;
    window.width = std::min(window.width, screen.width);
    window.height = std::min(window.height, screen.height);
    if (!titleBarOnAScreen(window, screens)) {
        // The cap is applied again for the primary screen, since the chosen screen may be a larger
        // one.
        window.width = std::min(window.width, primary.width);
        window.height = std::min(window.height, primary.height);
        // A 1920-wide primary area and an 800-wide frame give a left edge 560 pixels in from the
        // primary area's left.
        window.left = primary.left + (primary.width - window.width) / 2;
        window.top = primary.top + (primary.height - window.height) / 2;
    } else if (!tooLarge) {
        return stored;
    }
    // The frame is taken off again, so width and height are the window's own size, as the caller
    // stores it.
    return {int(window.left), int(window.top), int(window.width - frameWidth),
            int(window.height - frameHeight)};
}
