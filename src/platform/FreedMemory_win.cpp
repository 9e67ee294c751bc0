/*
 * Windows build of returnFreedMemory: an empty body, so calls cost nothing.
 */
#include "platform/FreedMemory.h"

void returnFreedMemory() {}
