#pragma once

#include <QString>

// The system's description of an error number, in the same English words
// whatever the language in use ("No such file or directory"): the reason the
// program's error texts give on their second line.
QString systemErrorText(int error);

// The same description as the program's boxes show it: in Japanese, the
// language of their texts, where the system has it in Japanese (on Linux the C
// library's Japanese messages, Debian's libc-l10n; on Windows its Japanese
// language); else in the English of systemErrorText(). The run log and scripts
// keep the English.
QString shownErrorText(int error);

// A reason in the English of systemErrorText() as a box shows it; any other
// text as it is.
QString shownReason(const QString &reason);

// The error number of why the file at `path` cannot be read; 0 when it can.
int readErrorNumber(const QString &path);
// Why the file at `path` cannot be read, in the English words; empty when it can.
QString readErrorOf(const QString &path);
