/*
 * Encodes a list of lines into one byte array: the mark first, then each line in the chosen
 * encoding followed by CR LF.
 */
#include "settings/TextLines.h"

#include <QStringEncoder>

#include <algorithm>

QByteArray joinLines(QByteArrayView mark, const QStringList &lines,
                     QStringConverter::Encoding encoding)
{
    QStringEncoder encoder(encoding);
    qsizetype characters = 0;
    for (const QString &line : lines)
        characters += line.size() + 2;
    // Two characters per line are counted for CR LF, so ["ab", "c"] counts 7 characters, and
    // requiredSpace() gives the worst case so the encoder never writes past the end.
    QByteArray bytes(mark.size() + encoder.requiredSpace(characters), Qt::Uninitialized);
    char *out = std::copy(mark.begin(), mark.end(), bytes.data());
    for (const QString &line : lines) {
        out = encoder.appendToBuffer(out, line);
        out = encoder.appendToBuffer(out, u"\r\n");
    }
    // Cuts the unused part of the worst-case room.
    bytes.truncate(out - bytes.constData());
    return bytes;
}
