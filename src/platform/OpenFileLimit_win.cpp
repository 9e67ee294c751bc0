#include "platform/OpenFileLimit.h"

// Handles are limited per system, not per process: nothing to raise.
void raiseOpenFileLimit() {}
