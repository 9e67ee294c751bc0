#pragma once

#include <QDateTime>
#include <QObject>
#include <QTimeZone>

#include <memory>

// The wall clock with one alarm on it. The alarm keeps to the wall clock
// itself: it rings at its time also after the clock has been set or the machine
// has slept, and a clock set by a second or more (a wake-up included) rings it
// at once, so that the owner reads the time again.
class WallClock : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    // In UTC.
    virtual QDateTime now() const = 0;
    // The zone whose local time the opening hours are in.
    virtual QTimeZone timeZone() const = 0;
    // Replaces the alarm; an invalid time clears it.
    virtual void setAlarm(const QDateTime &when) = 0;

Q_SIGNALS:
    // The alarm's time has come, or the clock was set: read the time again.
    void alarm();
};

// The system's clock and time zone.
class SystemWallClock : public WallClock
{
    Q_OBJECT

public:
    explicit SystemWallClock(QObject *parent = nullptr);
    ~SystemWallClock() override;

    QDateTime now() const override;
    QTimeZone timeZone() const override;
    void setAlarm(const QDateTime &when) override;

private:
    // The system's timer at a wall-clock time.
    class Private;

    void readAlarm();

    std::unique_ptr<Private> d;
};
