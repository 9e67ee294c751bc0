#pragma once

#include "platform/ShowMode.h"

// The flags a run shares with the show's commands. Plain values: only the UI
// thread touches them.
struct RunFlags
{
    // The run may go on; Stop clears it, the run sets it again when it ends.
    bool runEnabled = false;
    // While a directly started program is being waited for.
    bool programRunning = false;
    // Begin a new pass after the last entry.
    bool loop = false;
    // The program is ending: launch nothing more, end every wait. Set once, as
    // the program ends.
    bool terminating = false;
    // End the wait for a launched program as soon as it has ended, rather than
    // at the end of the pause, so the next entry follows at once.
    bool seamless = false;
    // A launch that fails is told in a notice, not in a box that waits for OK.
    bool unattended = false;
    // The display mode of each launch, read as the launch happens.
    ShowMode showMode = ShowMode::Normal;
};
