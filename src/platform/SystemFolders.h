#pragma once

#include <QString>

// The folders where programs keep their settings. Each comes without a trailing
// separator, or empty when the system cannot tell.

// The user's own settings folder: $XDG_CONFIG_HOME (or ~/.config); on Windows
// the roaming application data folder.
QString userConfigFolder();

// The user's own folder for what programs keep between runs that is no
// setting, such as logs: $XDG_STATE_HOME (or ~/.local/state); on Windows the
// local application data folder.
QString userStateFolder();

// The settings folder shared by every user of the machine: the first of
// $XDG_CONFIG_DIRS (or /etc/xdg); on Windows the program data folder.
QString commonConfigFolder();
