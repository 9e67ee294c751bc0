#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// The list file's content: one entry a line, in UTF-8. Encoded with the UTF-8
// mark and CR LF after every entry; decoded with or without the mark and with
// any of CR LF, CR or LF between the entries. Touches no file.
namespace ListFile {

// Whether a text would be cut into two entries by the file's line breaks.
bool holdsLineBreak(const QString &entry);

// The entries in the file's bytes, or nothing when they are not valid UTF-8.
std::optional<QStringList> decode(const QByteArray &bytes);

// The file's bytes for the entries, which must hold no line break.
QByteArray encode(const QStringList &entries);
// The same, handed to write() piece by piece; false once write() fails.
bool write(const QStringList &entries, const std::function<bool(QByteArrayView)> &write);

} // namespace ListFile
