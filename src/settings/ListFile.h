#pragma once

#include "platform/AppError.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

// The list file: one entry a line, in UTF-8. Written with the UTF-8 mark and
// CR LF after every entry; read with or without the mark and with any of
// CR LF, CR or LF between the entries.
namespace ListFile {

// The entries of the file at path, or nothing when there is no such file.
// Throws AppError "ファイル <path> は開けません。 <reason> " when the file
// cannot be opened or read, or is not valid UTF-8.
std::optional<QStringList> read(const QString &path);

// Replaces the file at path with the entries atomically. Throws AppError
// naming the path when it cannot, or when checkEntries() refuses them; the old
// file then stays as it was.
void write(const QString &path, const QStringList &entries);

// Throws AppError naming the path when an entry holds a line break: it would
// come back as two entries.
void checkEntries(const QString &path, const QStringList &entries);
// Whether a text would be cut into two entries by the file's line breaks.
bool holdsLineBreak(const QString &entry);
// The error for a list file that cannot be written, naming its full path and
// the system's reason.
AppError cannotCreate(const QString &path, const QString &reason);

// The entries in the file's bytes, or nothing when they are not valid UTF-8.
std::optional<QStringList> decode(const QByteArray &bytes);

// The file's bytes for the entries, which must hold no line break.
QByteArray encode(const QStringList &entries);

} // namespace ListFile
