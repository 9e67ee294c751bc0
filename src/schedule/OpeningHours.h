#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <QTimeZone>

#include <array>
#include <optional>

// One range of opening hours on a weekday, in minutes after midnight. An end
// at or before the start runs past midnight into the next day.
struct TimeRange
{
    int start = 0; // 0 to 1439
    int end = 0;   // 0 to 1440 ("24:00")

    friend bool operator==(const TimeRange &, const TimeRange &) = default;
};

// The opening hours as the settings keep them: the switch, and each weekday's
// ranges as text, Monday first. A text that does not read stays as it was typed.
struct ScheduleTexts
{
    bool enabled = false;
    std::array<QString, 7> days;

    friend bool operator==(const ScheduleTexts &, const ScheduleTexts &) = default;
};

// A stretch of time during which the show is open: from start, up to but not
// including end. Both invalid: open at every hour of the week.
struct Opening
{
    QDateTime start;
    QDateTime end;
};

// Where a moment stands in the opening hours.
struct HoursAt
{
    // The opening the moment lies in.
    std::optional<Opening> current;
    // The end of the last opening before the moment, when it lies in none
    // (invalid when there has been none).
    QDateTime lastEnd;
    // The first opening after the moment.
    std::optional<Opening> next;

    bool isOpen() const { return current.has_value(); }
};

// The weekly opening hours: zero or more ranges per weekday, in local time.
// Ranges that overlap or touch, also across midnight, make one opening.
class OpeningHours
{
public:
    static constexpr int DayCount = 7;

    // "Mon" to "Sun": the keys of the settings and the labels of the dialog.
    static QString dayName(int day);
    // What a day's text gives: the ranges that read, and the pieces that do not.
    struct DayReading
    {
        QList<TimeRange> ranges;
        QStringList unreadable;
    };
    // Zero or more "HH:MM-HH:MM" separated by commas, spaces allowed around
    // them. An empty range (start = end) does not read.
    static DayReading readDay(QStringView text);
    // The ranges when every piece of the text reads; none otherwise.
    static std::optional<QList<TimeRange>> parseDay(QStringView text);
    static QString formatDay(const QList<TimeRange> &ranges);
    // The hours of texts.days: of a day whose text does not wholly read, the
    // ranges that do, and its number (0 = Monday) goes to ignoredDays.
    static OpeningHours fromTexts(const ScheduleTexts &texts, QList<int> *ignoredDays = nullptr);

    QList<TimeRange> day(int day) const { return m_days.at(day); }
    void setDay(int day, QList<TimeRange> ranges) { m_days.at(day) = std::move(ranges); }

    // The moment's place in the hours, read on the wall clock of zone. A time
    // that the clock skips (a spring-forward night) comes when the clock jumps
    // past it; a time it shows twice (a fall-back night) comes the first time only.
    HoursAt at(const QDateTime &moment, const QTimeZone &zone) const;

    friend bool operator==(const OpeningHours &, const OpeningHours &) = default;

private:
    std::array<QList<TimeRange>, DayCount> m_days;
};
