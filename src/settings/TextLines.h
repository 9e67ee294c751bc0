#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QStringConverter>
#include <QStringEncoder>
#include <QStringList>

#include <algorithm>
#include <array>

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

// Hands `mark`, then each line (any range of strings) in the encoding followed
// by CR LF, to write() in pieces of up to 64 KiB: a long list needs no buffer
// of its size, nor fresh memory at each save. False once write() fails.
template <typename Lines, typename Write>
bool writeLines(QByteArrayView mark, const Lines &lines, QStringConverter::Encoding encoding,
                Write &&write)
{
    // Long lines go in slices that fit the buffer in any encoding; the
    // encoder keeps a pair of surrogates cut apart whole.
    constexpr qsizetype Slice = 16 * 1024;
    std::array<char, 4 * Slice> buffer;
    QStringEncoder encoder(encoding);
    char *out = std::copy(mark.begin(), mark.end(), buffer.data());
    const auto append = [&](QStringView text) {
        if (buffer.data() + buffer.size() - out < encoder.requiredSpace(text.size())) {
            if (!write(QByteArrayView(buffer.data(), out - buffer.data())))
                return false;
            out = buffer.data();
        }
        out = encoder.appendToBuffer(out, text);
        return true;
    };
    for (const QStringView line : lines) {
        for (qsizetype at = 0; at < line.size(); at += Slice) {
            if (!append(line.sliced(at, qMin(Slice, line.size() - at))))
                return false;
        }
        if (!append(u"\r\n"))
            return false;
    }
    return out == buffer.data() || write(QByteArrayView(buffer.data(), out - buffer.data()));
}

// The same, as one array.
template <typename Lines>
QByteArray joinLines(QByteArrayView mark, const Lines &lines, QStringConverter::Encoding encoding)
{
    QByteArray bytes;
    writeLines(mark, lines, encoding, [&bytes](QByteArrayView piece) {
        bytes.append(piece);
        return true;
    });
    return bytes;
}
