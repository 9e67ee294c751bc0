#pragma once

#include "platform/WallClock.h"

// A clock the test moves by hand; the alarm rings only when the test says so.
class FakeClock : public WallClock
{
public:
    // The zone of its local time.
    inline static const QTimeZone Berlin{"Europe/Berlin"};

    QDateTime time;
    QDateTime alarmTime;

    QDateTime now() const override { return time; }
    QTimeZone timeZone() const override { return Berlin; }
    void setAlarm(const QDateTime &when) override { alarmTime = when; }

    // Time passes up to `target`: the alarm rings at each time it is set for.
    void runUntil(const QDateTime &target)
    {
        for (int rings = 0; alarmTime.isValid() && alarmTime <= target; ++rings) {
            if (rings == 1000)
                qFatal("the alarm keeps ringing at %s", qPrintable(alarmTime.toString()));
            time = alarmTime;
            Q_EMIT alarm();
        }
        time = target;
    }
    // The clock is set to `target`, or the machine wakes there.
    void setTo(const QDateTime &target)
    {
        time = target;
        Q_EMIT alarm();
    }
};
