#pragma once

#include "schedule/OpeningHours.h"

#include <QDateTime>
#include <QObject>

#include <functional>
#include <optional>

class WallClock;

// Starts and ends the show by the opening hours. One alarm waits for the next
// boundary of the hours; when it rings, or the clock is set, or the machine
// wakes, the hours are read again at the time the clock then shows. A boundary
// acts once: when the time has moved past several (a long sleep, a set clock),
// the last of them acts.
//
// People win until the next boundary: a hand Stop inside the hours holds until
// the next opening starts, and a hand Start outside them runs until the next
// opening ends, whenever that is. A start at login is no person's: it follows
// the hours.
class Scheduler : public QObject
{
    Q_OBJECT

public:
    enum class Change
    {
        Start,
        End
    };
    struct NextChange
    {
        QDateTime when; // in the clock's local time
        Change change;
    };

    // isShowRunning: whether a run is going and no stop is pending.
    Scheduler(WallClock &clock, std::function<bool()> isShowRunning, QObject *parent = nullptr);

    // New hours, or none to switch the schedule off. Inside the new hours the
    // show starts, as at program start; a show running outside them runs on
    // until the next opening ends.
    void setHours(std::optional<OpeningHours> hours);

    // The Start or Stop actions, chosen by a person or a script.
    void startedByHand();
    void stoppedByHand();
    // Whether a start at login may start the show now: always without hours,
    // else only inside them. Outside them the next opening starts it.
    bool admitsLoginStart() const;
    // A hand Start outside the hours runs until the next opening ends.
    bool holdsByHand() const { return m_hold == Hold::UntilEnd; }

    // What the schedule will next do to the show, as it runs now; none when the
    // schedule is off or nothing is due.
    std::optional<NextChange> nextChange() const;
    // "schedule=on next=2026-12-17T09:00:00+01:00 start", "schedule=on
    // next=none" or "schedule=off", in the clock's local time.
    QString statusText() const;

Q_SIGNALS:
    // Start the run as the Start action does; only when none is going.
    void startShow();
    // An opening has begun (also when new hours find one under way), whether
    // or not the show is started then.
    void opened();
    // End the show now: the running entry too, and nothing more starts.
    void endShow();
    // What nextChange() tells may have changed.
    void changed();

private:
    // The boundary that put the hours in their present state: an opening's
    // start, or the end of the last one.
    struct Boundary
    {
        Change change = Change::End;
        QDateTime when;
        friend bool operator==(const Boundary &, const Boundary &) = default;
    };
    enum class Hold
    {
        None,
        UntilEnd, // a hand Start outside the hours: until m_holdEnd
    };

    void reconsider();
    HoursAt hoursNow() const;
    static Boundary boundaryOf(const HoursAt &hours);
    void startBoundary();
    void endBoundary(const QDateTime &when);

    WallClock &m_clock;
    std::function<bool()> m_isShowRunning;
    std::optional<OpeningHours> m_hours;
    std::optional<Boundary> m_lastBoundary;
    Hold m_hold = Hold::None;
    QDateTime m_holdEnd;
};
