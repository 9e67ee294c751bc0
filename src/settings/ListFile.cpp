#include "settings/ListFile.h"

#include "settings/TextLines.h"

#include <QStringDecoder>

#include <algorithm>

namespace ListFile {

bool holdsLineBreak(const QString &entry)
{
    return entry.contains(u'\r') || entry.contains(u'\n');
}

std::optional<QStringList> decode(const QByteArray &bytes)
{
    QByteArrayView body = bytes;
    if (body.startsWith(Utf8Mark))
        body = body.sliced(Utf8Mark.size());
    // Line by line: a long list makes no second copy of itself. Stateless: a
    // sequence cut off at a break or at the end is an error.
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless |
                                                       QStringConverter::Flag::ConvertInitialBom);
    const QList<QByteArrayView> lines = splitLines(body);
    QStringList entries;
    entries.reserve(lines.size());
    for (QByteArrayView line : lines) {
        // Two list files joined leave the second one's mark at the start of a
        // line, where it would become an invisible part of a path.
        while (line.startsWith(Utf8Mark))
            line = line.sliced(Utf8Mark.size());
        entries.append(decoder.decode(line));
    }
    if (decoder.hasError())
        return std::nullopt;
    return entries;
}

QByteArray encode(const QStringList &entries)
{
    Q_ASSERT(std::none_of(entries.cbegin(), entries.cend(), holdsLineBreak));
    return joinLines(Utf8Mark, entries, QStringConverter::Utf8);
}

bool write(const QStringList &entries, const std::function<bool(QByteArrayView)> &write)
{
    Q_ASSERT(std::none_of(entries.cbegin(), entries.cend(), holdsLineBreak));
    return writeLines(Utf8Mark, entries, QStringConverter::Utf8, write);
}

} // namespace ListFile
