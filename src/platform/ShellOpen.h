#pragma once

#include "platform/ShowMode.h"

#include <QString>

// What opening a file "through the shell" started.
struct ShellLaunch
{
    enum Outcome
    {
        Failed,               // no handler, or the launch failed
        Started,              // pid is the started process, a child of ours to wait for
        StartedWithoutProcess // the desktop handled it without a process of ours (D-Bus activation)
    };
    Outcome outcome = Failed;
    qint64 pid = -1;
    QString error; // why it failed, for the user
    // The system's error number behind `error`; 0 for a reason of the program's own.
    int systemError = 0;
};

// Opens a file or folder as the desktop would on a double click: an executable
// file is started itself; a .desktop file is launched as the application it
// describes; anything else opens with the default application of its type.
// show: how the started program should show its window (see ShowMode).
// Windows hands it to the program; on Linux the window placer applies it
// afterwards.
ShellLaunch shellOpen(const QString &path, ShowMode show = ShowMode::Normal);

// Once at start, before any other thread runs: sets up what the launches
// through the desktop need from the process's environment.
void prepareShellOpen();

// Off the calling thread: reads now what the first document would otherwise
// wait for (the desktop's applications, the MIME database), while the program
// has nothing else to do or works on something else.
void warmShellOpen();
