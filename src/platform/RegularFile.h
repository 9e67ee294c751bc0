#pragma once

#include <QFile>
#include <QString>

// The files Lantora reads or writes in place, the run log and the backdrop's
// picture, are named by the user: a FIFO or a device in their place must never
// freeze the window, and a full disk or a file-size limit must never end the
// program.

// Opens the regular file at `path` into `file`, in `mode`: ReadOnly, or
// ReadWrite | Append (which creates a missing file), Unbuffered as wished. The open never waits: a
// FIFO, a device or a folder in its place is refused. On failure puts the
// reason in *reason.
bool openRegularFile(QFile &file, const QString &path, QIODevice::OpenMode mode, QString *reason);

// From now on a write past the file-size limit that whoever started us set
// (`ulimit -f`, systemd's LimitFSIZE=) fails as on a full disk, rather than
// ending the program. Called once, first thing.
void failWritesPastFileSizeLimit();
