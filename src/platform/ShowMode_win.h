#pragma once

#include "platform/ShowMode.h"

#include <qt_windows.h>

// The show command a program started with `mode` gets (its start-up
// information, or nShow of a shell launch).
constexpr int showCommandOf(ShowMode mode)
{
    switch (mode) {
    case ShowMode::Normal:
        return SW_SHOWNORMAL;
    case ShowMode::Maximized:
        return SW_SHOWMAXIMIZED;
    case ShowMode::NotChosen:
        break;
    }
    return SW_HIDE;
}
