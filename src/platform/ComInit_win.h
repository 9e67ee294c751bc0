#pragma once

// Initialises COM for the calling thread, once for the thread's whole life, as
// a single-threaded apartment (what the shell's objects expect). A thread that
// already runs COM, Qt's GUI thread for one, keeps what it has.
void ensureComInitialised();
