#pragma once

#include <qt_windows.h>

#include <QtGlobal>

// Hands a launched process's handle from the launch to its watch. Windows
// never gives a process id to another process while a handle to it is open,
// so holding the handle keeps the id meaning our process until the watch
// takes it over. `job`, when there is one, is the job object the launch was
// put in; it is kept until forgetLaunchJob().
void keepProcessHandle(HANDLE process, HANDLE job = nullptr);

// The handle kept for `pid`, now the caller's to close; else a new handle of
// our own to that process, or nullptr when it is gone or not ours to wait for.
HANDLE takeProcessHandle(qint64 pid);

// A handle of the caller's own (to close) to the job object of the launch
// whose program is `pid`; nullptr when it has none or it was forgotten.
HANDLE openLaunchJob(qint64 pid);
// The launch's watch is over: its job object is closed (what runs in it runs on).
void forgetLaunchJob(qint64 pid);
