#pragma once

#include <QtGlobal>

// A stopped process (SIGSTOP, a debugger, Ctrl+Z) hears a request to end only
// once it goes on: this lets it go on. Windows stops no process that way, so
// there it does nothing.
void letStoppedProcessGoOn(qint64 pid);
