#pragma once

#include <QString>

// The user's runtime folder: $XDG_RUNTIME_DIR, or, where the environment does
// not say (cron, `sudo -u`, a remote command), <usersRoot>/<uid> when it is a
// folder of this user that nobody else may enter (mode 0700), as the login
// manager makes it. Empty otherwise.
QString userRuntimeFolder(const QString &usersRoot = QStringLiteral("/run/user"));
