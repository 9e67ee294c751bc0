#pragma once

#include <qt_windows.h>

#include <QtGlobal>

// Hands a launched process's handle from the launch to its watch. Windows
// never gives a process id to another process while a handle to it is open,
// so holding the handle keeps the id meaning our process until the watch
// takes it over.
void keepProcessHandle(HANDLE process);

// The handle kept for `pid`, now the caller's to close; else a new handle of
// our own to that process, or nullptr when it is gone or not ours to wait for.
HANDLE takeProcessHandle(qint64 pid);
