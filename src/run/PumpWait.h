#pragma once

// Waits `ms` milliseconds while the UI thread goes on handling its events: every
// handler of the window can run inside the wait. Sleeps between events instead of
// polling, processes pending events at least once, and returns early only when
// the application is quitting.
void PumpWait(int ms);
