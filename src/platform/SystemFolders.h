#pragma once

#include <QString>

// The folders where programs keep their settings. Each comes without a trailing
// separator, or empty when the system cannot tell.

// The user's own settings folder.
QString userConfigFolder();

// The settings folder shared by every user of the machine.
QString commonConfigFolder();
