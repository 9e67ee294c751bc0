#include "platform/DisplayPower.h"

#include "platform/SystemError.h"

#include <windows.h>

namespace {
// SC_MONITORPOWER's levels.
constexpr LPARAM MonitorOn = -1;
constexpr LPARAM MonitorOff = 2;
} // namespace

DisplaySwitch SystemDisplayPower::switchTo(DisplayState wanted)
{
    // Posted, not sent: a hung window must not hold the show up.
    const LPARAM level = wanted == DisplayState::Off ? MonitorOff : MonitorOn;
    if (!PostMessageW(HWND_BROADCAST, WM_SYSCOMMAND, SC_MONITORPOWER, level))
        return {DisplayState::Unknown, {}, systemErrorText(int(GetLastError()))};
    // Newer Windows ignore the "on" level; a display requirement wakes the
    // display as input would.
    if (wanted == DisplayState::On)
        SetThreadExecutionState(ES_DISPLAY_REQUIRED);
    // Windows does not tell a program whether the display followed.
    return {DisplayState::Unknown, QStringLiteral("monitor-power"), {}};
}
