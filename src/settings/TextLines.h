#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QStringConverter>
#include <QStringEncoder>
#include <QStringList>

#include <algorithm>

// The UTF-8 byte-order mark.
inline constexpr QByteArrayView Utf8Mark("\xEF\xBB\xBF");

// Cuts text into lines at CR LF, at a lone CR and at a lone LF. Every line, an
// empty one included, is kept; a break at the very end adds no line, so empty
// text gives no lines. Works on characters (QStringView) and on UTF-8 bytes
// (QByteArrayView) alike, as the breaks are ASCII; the lines point into text.
template <typename View> QList<View> splitLines(View text)
{
    QList<View> lines;
    qsizetype start = 0;
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size; ++i) {
        const auto c = text[i];
        if (c != u'\r' && c != u'\n')
            continue;
        lines.append(text.sliced(start, i - start));
        if (c == u'\r' && i + 1 < size && text[i + 1] == u'\n')
            ++i;
        start = i + 1;
    }
    if (start < size)
        lines.append(text.sliced(start));
    return lines;
}

// `mark`, then each line (any range of strings) in the encoding followed by CR
// LF. Encoded straight into one buffer: a long list makes no second copy of
// itself.
template <typename Lines>
QByteArray joinLines(QByteArrayView mark, const Lines &lines, QStringConverter::Encoding encoding)
{
    QStringEncoder encoder(encoding);
    qsizetype characters = 0;
    for (const QStringView line : lines)
        characters += line.size() + 2;
    QByteArray bytes(mark.size() + encoder.requiredSpace(characters), Qt::Uninitialized);
    char *out = std::copy(mark.begin(), mark.end(), bytes.data());
    for (const QStringView line : lines) {
        out = encoder.appendToBuffer(out, line);
        out = encoder.appendToBuffer(out, u"\r\n");
    }
    bytes.truncate(out - bytes.constData());
    return bytes;
}
