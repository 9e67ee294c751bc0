#pragma once

// How a launched program is asked to show its windows: the display mode the
// user chose, or none.
//
// With no mode chosen (NotChosen):
// - a program started directly shows as the last program started directly
//   with a mode did (normal before any); ItemLauncher keeps that mode;
// - a file opened through the desktop is asked to start hidden. Windows hands
//   the program that request; on Linux the window placer iconifies its
//   windows, since window managers ignore a request to hide them.
enum class ShowMode
{
    NotChosen,
    Normal,
    Maximized
};
