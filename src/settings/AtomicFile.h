#pragma once

#include <QByteArray>
#include <QString>

// Replaces the file at path with data: written to a temporary file beside it
// and renamed over the old one, so a crash, a kill or a full disk leaves either
// the old or the new file, never a truncated one. An existing file that is not
// writable is refused. On failure returns false, leaves the old file as it was
// and puts the system's reason in *reason.
bool writeFileAtomically(const QString &path, const QByteArray &data, QString *reason);
