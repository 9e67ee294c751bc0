#pragma once

#include <QString>
#include <QtGlobal>

#include <memory>

// Asks the desktop to keep a window beneath every other window and out of the
// taskbar and the pager, as a full-screen backdrop needs. Only where the
// desktop honours the request (X11 with an EWMH window manager that supports
// it, and Windows); elsewhere canKeepBelow() says no and nothing is asked.
class StackingHints
{
public:
    // windowSystem: the windowing system the application's windows are on, by
    // Qt's platform name ("xcb", "wayland", "windows", ...).
    explicit StackingHints(QString windowSystem);
    ~StackingHints();
    StackingHints(const StackingHints &) = delete;
    StackingHints &operator=(const StackingHints &) = delete;

    // Asked again on every call: a window manager may come or go while we run.
    bool canKeepBelow();
    // Marks the native window `window` to stay below the others, out of the
    // taskbar and the pager. Call it before the window is first shown.
    void keepBelow(quintptr window);

private:
    class Private;
    std::unique_ptr<Private> d;
};
