#pragma once

#include "settings/WindowBounds.h"

#include <QList>
#include <QMargins>
#include <QRect>
#include <QSize>

// Where a window with stored bounds opens, so that a stored value from another
// desktop (a screen since removed, a hand-edited INI file) can never give a
// window too large to handle or one that cannot be reached:
// - a size whose frame is larger than the screen it opens on (the one that
//   holds its top-left corner, else the one it overlaps most, else the primary
//   one) is reduced until the frame fits that screen's available size;
// - a window whose title bar's worth (the top 32 pixels, 64 of them wide) is on
//   no screen is centred on the primary screen, keeping its size.
// Bounds that fit come back exactly as stored. A size below `minimumSize`
// counts as that size, as the window will not be smaller.
//
// Left and top place the frame; width and height are the window's own size,
// which `frame` (the window manager's title bar and borders, when known)
// surrounds. availableAreas: each screen's area without panels and docks;
// primaryArea: the primary screen's. No screen at all leaves the bounds as they are.
WindowBounds fitToDesktop(const WindowBounds &stored, const QSize &minimumSize,
                          const QMargins &frame, const QList<QRect> &availableAreas,
                          const QRect &primaryArea);
