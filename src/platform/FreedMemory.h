#pragma once

// Hands memory that the program has freed back to the system, so that a
// process that once held a long list is as small as a new one once the list
// is gone. The C library keeps freed memory for reuse, and a few blocks still
// in use high up in its heap hold on to everything below them. Windows returns
// freed memory as it goes: nothing happens there.
void returnFreedMemory();
