#pragma once

// The main window's outer bounds in screen pixels, as stored; the defaults are
// those of a first start. Plain numbers: any stored value comes back as it is.
struct WindowBounds
{
    int left = 100;
    int top = 100;
    int width = 300;
    int height = 200;

    friend bool operator==(const WindowBounds &, const WindowBounds &) = default;
};
