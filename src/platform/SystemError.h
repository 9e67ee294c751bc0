#pragma once

#include <QString>

// The system's description of an error number, in the same English words
// whatever the language in use ("No such file or directory"): the reason the
// program's error texts give on their second line.
QString systemErrorText(int error);

// Why the file at `path` cannot be read, in those words; empty when it can.
QString readErrorOf(const QString &path);
