#include "platform/StackingHints.h"

#include <qt_windows.h>

#include <commctrl.h>

namespace {
constexpr UINT_PTR SubclassId = 0x4c54; // ours among a window's subclasses
constexpr UINT_PTR SettleTimerId = 0x4c54;
// The shown window is put at the bottom again for a while: a system may settle
// the z-order of a newly shown window only after the show (Wine does, putting
// it above the windows shown before).
constexpr UINT SettleIntervalMs = 250;
constexpr DWORD_PTR SettleTicks = 8;

void sendToBottom(HWND window)
{
    SetWindowPos(window, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

// Every move in the z-order puts the window back at the bottom, also when it
// is clicked or activated; the rest of the window's handling goes on as before.
LRESULT CALLBACK stayAtBottom(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR id,
                              DWORD_PTR ticksLeft)
{
    if (message == WM_WINDOWPOSCHANGING) {
        auto *position = reinterpret_cast<WINDOWPOS *>(lParam);
        if (!(position->flags & SWP_NOZORDER))
            position->hwndInsertAfter = HWND_BOTTOM;
    } else if (message == WM_SHOWWINDOW && wParam) {
        SetWindowSubclass(window, stayAtBottom, id, SettleTicks);
        SetTimer(window, SettleTimerId, SettleIntervalMs, nullptr);
    } else if (message == WM_TIMER && wParam == SettleTimerId) {
        sendToBottom(window);
        if (ticksLeft <= 1)
            KillTimer(window, SettleTimerId);
        SetWindowSubclass(window, stayAtBottom, id, ticksLeft - 1);
        return 0;
    }
    return DefSubclassProc(window, message, wParam, lParam);
}
} // namespace

// Windows keeps no window below the others by itself: the window's own moves
// in the z-order are turned to the bottom. A tool window has no taskbar
// button (Windows has no pager).
class StackingHints::Private
{
public:
    explicit Private(QString windowSystem) : m_windowSystem(std::move(windowSystem)) {}

    QString m_windowSystem;
};

StackingHints::StackingHints(QString windowSystem)
    : d(std::make_unique<Private>(std::move(windowSystem)))
{}

StackingHints::~StackingHints() = default;

bool StackingHints::canKeepBelow()
{
    return d->m_windowSystem == QLatin1String("windows");
}

void StackingHints::keepBelow(quintptr window)
{
    const HWND handle = reinterpret_cast<HWND>(window);
    if (!canKeepBelow() || !IsWindow(handle))
        return;
    const LONG_PTR style = GetWindowLongPtrW(handle, GWL_EXSTYLE);
    SetWindowLongPtrW(handle, GWL_EXSTYLE, (style | WS_EX_TOOLWINDOW) & ~WS_EX_APPWINDOW);
    SetWindowSubclass(handle, stayAtBottom, SubclassId, 0);
    sendToBottom(handle);
}
