#pragma once

#include <QString>

// Starting the program at login, for the user who runs it: the program is
// started with --watch, which starts Lantora with its show and starts it again
// should it crash or hang, so the show runs with nobody at the machine.
//
// Linux: an XDG autostart entry, $XDG_CONFIG_HOME/autostart/lantora.desktop.
// Windows: a value named Lantora under the user's Run key.

bool isAutostartEnabled();

// Writes or removes the login entry that starts `program` (its absolute path;
// empty when the program's path cannot be named). False, with the reason in
// `error`, when that cannot be done, and for a path the desktop would not start.
bool setAutostart(bool enabled, const QString &program, QString *error);

// Where the login entry lives.
QString autostartEntryPath();
