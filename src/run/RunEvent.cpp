#include "run/RunEvent.h"

QString isoTime(const QDateTime &time, bool milliseconds)
{
    // Qt writes "Z" for UTC; every line of a log reads alike with "+00:00".
    const int offset = time.offsetFromUtc();
    const QString text = time.toString(milliseconds ? QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")
                                                    : QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
    const int minutes = qAbs(offset) / 60;
    return text + (offset < 0 ? QLatin1Char('-') : QLatin1Char('+')) +
           QStringLiteral("%1:%2")
               .arg(minutes / 60, 2, 10, QLatin1Char('0'))
               .arg(minutes % 60, 2, 10, QLatin1Char('0'));
}
