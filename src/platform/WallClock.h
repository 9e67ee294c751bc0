#pragma once

#include <QDateTime>
#include <QObject>
#include <QTimeZone>

class QSocketNotifier;
class QTimer;
class QWinEventNotifier;

// The wall clock with one alarm on it. The alarm keeps to the wall clock
// itself: it rings at its time also after the clock has been set or the machine
// has slept, and a set clock (a wake-up included) rings it at once, so that the
// owner reads the time again.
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
    void readAlarm();

#ifdef Q_OS_WIN
    void *m_timer = nullptr; // a waitable timer at an absolute time
    QWinEventNotifier *m_notifier = nullptr;
#else
    int m_fd = -1;
    QSocketNotifier *m_notifier = nullptr;
    // Only where the system offers no wall-clock timer: keeps time on the
    // monotonic clock, so a set clock or a sleep makes it ring late.
    QTimer *m_fallback = nullptr;
#endif
};
