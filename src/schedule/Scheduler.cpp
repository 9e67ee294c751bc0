/*
 * Starts and ends the show by the opening hours. setHours stores the hours, and reconsider, run at
 * each clock alarm, reads where the clock's present moment stands in them. Each state is keyed by
 * the boundary that caused it (an opening's start or the last end), and only a boundary unlike
 * m_lastBoundary emits startShow or endShow, so a reading that finds the same boundary, or one
 * after several have passed, acts at most once. After each reading the alarm is set to the current
 * opening's end or the next opening's start. Hand starts and stops clear or set m_hold, which
 * endBoundary checks before ending the show.
 */
#include "schedule/Scheduler.h"

#include "platform/WallClock.h"

Scheduler::Scheduler(WallClock &clock, std::function<bool()> isShowRunning, QObject *parent)
    : QObject(parent), m_clock(clock), m_isShowRunning(std::move(isShowRunning))
{
    connect(&m_clock, &WallClock::alarm, this, &Scheduler::reconsider);
}

void Scheduler::setHours(std::optional<OpeningHours> hours)
{
    // Equal hours change nothing, so the hold and last boundary survive a save that kept the same
    // hours.
    if (hours == m_hours)
        return;
    m_hours = std::move(hours);
    m_hold = Hold::None;
    m_lastBoundary.reset();
    if (!m_hours) {
        m_clock.setAlarm({});
        Q_EMIT changed();
        return;
    }
    // New hours act like a program start inside them; a running show is not
    // ended at once by hours that were just set, only at their next end.
    const HoursAt now = hoursNow();
    // Recording the present boundary first stops reconsider from acting on it again: inside the
    // hours only the start acts here, and outside them no end fires for a show already running.
    m_lastBoundary = boundaryOf(now);
    if (now.isOpen())
        startBoundary();
    reconsider();
}

HoursAt Scheduler::hoursNow() const
{
    return m_hours->at(m_clock.now(), m_clock.timeZone());
}

Scheduler::Boundary Scheduler::boundaryOf(const HoursAt &hours)
{
    return hours.isOpen() ? Boundary{Change::Start, hours.current->start}
                          : Boundary{Change::End, hours.lastEnd};
}

void Scheduler::reconsider()
{
    if (!m_hours)
        return;
    const HoursAt hours = hoursNow();
    const Boundary boundary = boundaryOf(hours);
    if (boundary != m_lastBoundary) {
        m_lastBoundary = boundary;
        if (boundary.change == Change::Start)
            startBoundary();
        else
            endBoundary(boundary.when);
    }
    m_clock.setAlarm(hours.isOpen() ? hours.current->end
                                    : (hours.next ? hours.next->start : QDateTime()));
    Q_EMIT changed();
}

void Scheduler::startBoundary()
{
    Q_EMIT opened();
    if (m_isShowRunning())
        return;
    // The show started here is the schedule's, whoever started the one before.
    m_hold = Hold::None;
    Q_EMIT startShow();
}

void Scheduler::endBoundary(const QDateTime &when)
{
    // A hand Start outside the hours holds only against ends before the next opening's end:
    // started at 20:00 with a next opening of 09:00-17:00, the 17:00 end is not earlier than
    // m_holdEnd and ends the show.
    if (m_hold == Hold::UntilEnd && when < m_holdEnd)
        return;
    m_hold = Hold::None;
    Q_EMIT endShow();
}

void Scheduler::startedByHand()
{
    m_hold = Hold::None;
    if (!m_hours)
        return;
    const HoursAt hours = hoursNow();
    // Until the next opening ends, even days later: never without end. Without
    // any opening to come there is no end to hold off.
    if (!hours.isOpen() && hours.next) {
        m_hold = Hold::UntilEnd;
        m_holdEnd = hours.next->end;
    }
    Q_EMIT changed();
}

bool Scheduler::admitsLoginStart() const
{
    return !m_hours || hoursNow().isOpen();
}

void Scheduler::stoppedByHand()
{
    m_hold = Hold::None;
    if (m_hours)
        Q_EMIT changed();
}

std::optional<Scheduler::NextChange> Scheduler::nextChange() const
{
    if (!m_hours)
        return std::nullopt;
    const HoursAt hours = hoursNow();
    const auto local = [this](const QDateTime &when, Change change) {
        return when.isValid()
                   ? std::optional(NextChange{when.toTimeZone(m_clock.timeZone()), change})
                   : std::nullopt;
    };
    // A show that is not running can only be started, so the next opening's start is reported; a
    // running show is reported by the end that would stop it.
    if (!m_isShowRunning())
        return local(hours.next ? hours.next->start : QDateTime(), Change::Start);
    if (m_hold == Hold::UntilEnd)
        return local(m_holdEnd, Change::End);
    return local(hours.isOpen() ? hours.current->end : (hours.next ? hours.next->end : QDateTime()),
                 Change::End);
}

QString Scheduler::statusText() const
{
    if (!m_hours)
        return QStringLiteral("schedule=off");
    const auto next = nextChange();
    if (!next)
        return QStringLiteral("schedule=on next=none");
    return QStringLiteral("schedule=on next=%1 %2")
        .arg(next->when.toString(Qt::ISODate),
             next->change == Change::Start ? QStringLiteral("start") : QStringLiteral("end"));
}
