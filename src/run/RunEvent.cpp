/*
 * Formats a moment as ISO 8601 text with a numeric UTC offset, and escapes text so that it fits
 * one log field.
 */
#include "run/RunEvent.h"

QString isoTime(const QDateTime &time, bool milliseconds)
{
    // Qt writes "Z" for UTC; every line of a log reads alike with "+00:00".
    const int offset = time.offsetFromUtc();
    const QString text = time.toString(milliseconds ? QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")
                                                    : QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
    // The sign is handled apart, so hours and minutes are both positive: an offset of -16200 s
    // gives 270 minutes, written "-04:30", and 3600 s gives "+01:00".
    const int minutes = qAbs(offset) / 60;
    return text + (offset < 0 ? QLatin1Char('-') : QLatin1Char('+')) +
           QStringLiteral("%1:%2")
               .arg(minutes / 60, 2, 10, QLatin1Char('0'))
               .arg(minutes % 60, 2, 10, QLatin1Char('0'));
}

QString escapedText(QStringView text)
{
    QString escaped;
    escaped.reserve(text.size());
    for (const QChar c : text) {
        const char16_t code = c.unicode();
        if (code == u'\\')
            escaped += QLatin1String("\\\\");
        else if (code == u'\t')
            escaped += QLatin1String("\\t");
        else if (code == u'\n')
            escaped += QLatin1String("\\n");
        else if (code == u'\r')
            escaped += QLatin1String("\\r");
        else if (code < 0x20 || (code >= 0x7F && code <= 0x9F) || code == 0x2028 || code == 0x2029)
            escaped += QStringLiteral("\\u%1").arg(int(code), 4, 16, QLatin1Char('0'));
        else
            escaped += c;
    }
    return escaped;
}
