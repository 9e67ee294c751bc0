#pragma once

#include <QtGlobal>

// The flags a run shares with the window's handlers. Plain values: only the UI
// thread touches them.
struct RunFlags
{
    // 1: the run may go on; Stop sets 0, the run sets it back to 1 when it ends.
    quint8 RunEnabled = 0;
    // 1 while a directly started program is being waited for.
    quint8 ProcRunning = 0;
    // Begin a new pass after the last entry.
    bool LoopFlg = false;
    // The program is ending: launch nothing more, end every wait. Set once, by
    // the program's shutdown sequence.
    bool Terminating = false;
    // End the wait for a launched program as soon as it has ended, rather than
    // at the end of the pause, so the next entry follows at once.
    bool Seamless = false;
};
