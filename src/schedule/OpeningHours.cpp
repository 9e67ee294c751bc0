#include "schedule/OpeningHours.h"

#include <QRegularExpression>

#include <algorithm>

namespace {

constexpr int MinutesPerDay = 24 * 60;
// How far around a moment the openings are laid out: every weekday comes once
// on either side, and an opening that began the day before reaches in.
constexpr int DaysAround = 8;

std::optional<int> minuteOfDay(QStringView hours, QStringView minutes, bool endOfDay)
{
    const int hour = hours.toInt();
    const int minute = minutes.toInt();
    if (minute > 59)
        return std::nullopt;
    if (hour == 24 && minute == 0 && endOfDay)
        return MinutesPerDay;
    if (hour > 23)
        return std::nullopt;
    return hour * 60 + minute;
}

QString clockText(int minuteOfDay)
{
    return QStringLiteral("%1:%2")
        .arg(minuteOfDay / 60, 2, 10, QLatin1Char('0'))
        .arg(minuteOfDay % 60, 2, 10, QLatin1Char('0'));
}

// The first moment at which the wall clock of zone shows `minute` on `date`,
// or has passed it.
QDateTime wallTime(QDate date, int minute, const QTimeZone &zone)
{
    // The wall time read as if it were UTC; the zone's offsets a day either
    // side are the ones that can hold at it.
    const QDateTime wall = QDateTime(date, QTime(0, 0), Qt::UTC).addSecs(qint64(minute) * 60);
    const int offsetBefore = zone.offsetFromUtc(wall.addDays(-1));
    const int offsetAfter = zone.offsetFromUtc(wall.addDays(1));
    QDateTime first;
    for (const int offset : {offsetBefore, offsetAfter}) {
        const QDateTime moment = wall.addSecs(-offset);
        if (zone.offsetFromUtc(moment) == offset && (!first.isValid() || moment < first))
            first = moment;
    }
    if (first.isValid())
        return first;
    // Skipped by the clock: it comes when the clock jumps past it.
    const QDateTime jump = zone.nextTransition(wall.addSecs(-offsetAfter)).atUtc;
    return jump.isValid() ? jump : wall.addSecs(-offsetAfter);
}

} // namespace

QString OpeningHours::dayName(int day)
{
    static const std::array<QString, DayCount> names = {
        QStringLiteral("Mon"), QStringLiteral("Tue"), QStringLiteral("Wed"), QStringLiteral("Thu"),
        QStringLiteral("Fri"), QStringLiteral("Sat"), QStringLiteral("Sun")};
    return names.at(day);
}

OpeningHours::DayReading OpeningHours::readDay(QStringView text)
{
    static const QRegularExpression rangePattern(
        QStringLiteral(R"(^\s*(\d{1,2}):(\d\d)\s*-\s*(\d{1,2}):(\d\d)\s*$)"));
    DayReading reading;
    if (text.trimmed().isEmpty())
        return reading;
    for (const QStringView piece : text.split(QLatin1Char(','))) {
        const QRegularExpressionMatch match = rangePattern.match(piece);
        const auto start = match.hasMatch()
                               ? minuteOfDay(match.capturedView(1), match.capturedView(2), false)
                               : std::nullopt;
        const auto end = match.hasMatch()
                             ? minuteOfDay(match.capturedView(3), match.capturedView(4), true)
                             : std::nullopt;
        // From a time to the same time would be nothing or all day: it says
        // neither clearly ("00:00-24:00" is all day).
        if (start && end && *start != *end)
            reading.ranges << TimeRange{*start, *end};
        else
            reading.unreadable << piece.trimmed().toString();
    }
    return reading;
}

std::optional<QList<TimeRange>> OpeningHours::parseDay(QStringView text)
{
    DayReading reading = readDay(text);
    if (!reading.unreadable.isEmpty())
        return std::nullopt;
    return std::move(reading.ranges);
}

QString OpeningHours::formatDay(const QList<TimeRange> &ranges)
{
    QStringList texts;
    for (const TimeRange &range : ranges)
        texts << clockText(range.start) + QLatin1Char('-') + clockText(range.end);
    return texts.join(QLatin1Char(','));
}

OpeningHours OpeningHours::fromTexts(const ScheduleTexts &texts, QList<int> *ignoredDays)
{
    OpeningHours hours;
    for (int day = 0; day < DayCount; ++day) {
        DayReading reading = readDay(texts.days.at(day));
        if (!reading.unreadable.isEmpty() && ignoredDays)
            *ignoredDays << day;
        hours.setDay(day, std::move(reading.ranges));
    }
    return hours;
}

HoursAt OpeningHours::at(const QDateTime &moment, const QTimeZone &zone) const
{
    const QDate today = moment.toTimeZone(zone).date();
    QList<Opening> openings;
    for (int offset = -DaysAround; offset <= DaysAround; ++offset) {
        const QDate date = today.addDays(offset);
        for (const TimeRange &range : m_days.at(date.dayOfWeek() - 1)) {
            const QDate endDate = range.end <= range.start ? date.addDays(1) : date;
            Opening opening{wallTime(date, range.start, zone), wallTime(endDate, range.end, zone)};
            // Empty when the range lies wholly in the hour a spring-forward night skips.
            if (opening.start < opening.end)
                openings << opening;
        }
    }
    std::sort(openings.begin(), openings.end(),
              [](const Opening &a, const Opening &b) { return a.start < b.start; });

    QList<Opening> joined;
    for (const Opening &opening : std::as_const(openings)) {
        if (!joined.isEmpty() && opening.start <= joined.last().end)
            joined.last().end = std::max(joined.last().end, opening.end);
        else
            joined << opening;
    }

    HoursAt result;
    for (const Opening &opening : std::as_const(joined)) {
        // Only hours that cover the whole week join up across the days laid out.
        if (opening.start.secsTo(opening.end) > qint64(DaysAround) * 24 * 3600)
            return HoursAt{Opening{}, {}, {}};
        if (opening.end <= moment)
            result.lastEnd = opening.end;
        else if (opening.start <= moment)
            result.current = opening;
        else if (!result.next)
            result.next = opening;
    }
    return result;
}
