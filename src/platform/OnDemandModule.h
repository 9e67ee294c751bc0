#pragma once

#include <QString>

// On Linux, the parts of Lantora that bring libraries of their own (GIO and
// liblnk for documents and shortcuts, the MQTT client with its TLS) are
// modules loaded the first time they are needed, so that a start-up loads only
// what its first window needs. A module stays loaded for the process's life.

// The address of `entry` in the module file `name` (e.g. "lantora-desktop.so");
// nullptr, and why in *error, when the module cannot be loaded or lacks it.
// Safe from any thread.
void *onDemandEntry(const char *name, const char *entry, QString *error);
