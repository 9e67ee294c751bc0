/*
 * Converts time limits between seconds and colon-separated text. format writes minutes and
 * seconds, adding hours from one hour up, and parse reads at most three parts back, each part
 * worth sixty of the next.
 */
#include "ui/TimeLimitText.h"

#include <QStringList>

namespace TimeLimitText {

QString format(std::chrono::seconds limit)
{
    if (limit <= std::chrono::seconds::zero())
        return {};
    const qint64 seconds = limit.count();
    const auto twoDigits = [](qint64 value) {
        return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'));
    };
    // For example 3725 seconds gives 1:02:05, 90 gives 1:30 and 5 gives 0:05.
    if (seconds >= 3600)
        return QString::number(seconds / 3600) + u':' + twoDigits(seconds / 60 % 60) + u':' +
               twoDigits(seconds % 60);
    return QString::number(seconds / 60) + u':' + twoDigits(seconds % 60);
}

std::optional<std::chrono::seconds> parse(const QString &text)
{
    const QStringList parts = text.trimmed().split(u':');
    // A fourth part would need a unit above hours, so it is refused.
    if (parts.size() > 3)
        return std::nullopt;
    qint64 seconds = 0;
    for (qsizetype i = 0; i < parts.size(); ++i) {
        bool ok = false;
        const qint64 value = parts.at(i).toLongLong(&ok);
        // After the first part, minutes and seconds are two digits below 60.
        const bool inRange =
            i == 0 ? value >= 0 && parts.at(i).size() <= 6 : parts.at(i).size() == 2 && value < 60;
        // toLongLong takes a leading sign, so signs are refused here to keep every part unsigned.
        if (!ok || !inRange || parts.at(i).startsWith(u'+') || parts.at(i).startsWith(u'-'))
            return std::nullopt;
        // Each part moves the total up one base-60 place: "1:02:05" gives (1*60+2)*60+5 = 3725,
        // while a lone "90" stays 90 seconds.
        seconds = seconds * 60 + value;
    }
    return std::chrono::seconds(seconds);
}

} // namespace TimeLimitText
