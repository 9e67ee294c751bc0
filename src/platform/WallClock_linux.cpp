#include "platform/WallClock.h"

#include <QSocketNotifier>
#include <QTimer>

#include <cerrno>
#include <sys/timerfd.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <limits>

namespace {
// Steps of the clock smaller than this are let pass without a ring: some
// machines (virtual ones keeping to their host) step the clock by a fraction
// of a millisecond ten times a second, which would wake the owner as often.
constexpr qint64 NoticedClockStepMs = 1000;

qint64 clockMs(clockid_t clock)
{
    timespec now{};
    clock_gettime(clock, &now);
    return qint64(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// Where the wall clock stands against the monotonic one, which is never set.
qint64 wallClockOffsetMs()
{
    return clockMs(CLOCK_REALTIME) - clockMs(CLOCK_MONOTONIC);
}
} // namespace

class SystemWallClock::Private
{
public:
    int fd = -1;
    QSocketNotifier *notifier = nullptr;
    // Only where the system offers no wall-clock timer: keeps time on the
    // monotonic clock, so a set clock or a sleep makes it ring late.
    QTimer *fallback = nullptr;
    // The alarm's time, and the wall clock's offset when it was set.
    itimerspec armed{};
    qint64 offsetMs = 0;

    void arm()
    {
        offsetMs = wallClockOffsetMs();
        timerfd_settime(fd, TFD_TIMER_ABSTIME | TFD_TIMER_CANCEL_ON_SET, &armed, nullptr);
    }
};

SystemWallClock::SystemWallClock(QObject *parent)
    : WallClock(parent), d(std::make_unique<Private>())
{
    // A timer on the real-time clock at an absolute time: the kernel moves it
    // with every change of the clock and fires it on wake-up if its time passed
    // during the sleep; "cancel on set" also wakes us when the clock is set.
    d->fd = timerfd_create(CLOCK_REALTIME, TFD_CLOEXEC | TFD_NONBLOCK);
    if (d->fd >= 0) {
        d->notifier = new QSocketNotifier(d->fd, QSocketNotifier::Read, this);
        connect(d->notifier, &QSocketNotifier::activated, this, &SystemWallClock::readAlarm);
    } else {
        d->fallback = new QTimer(this);
        d->fallback->setSingleShot(true);
        d->fallback->setTimerType(Qt::PreciseTimer);
        connect(d->fallback, &QTimer::timeout, this, &WallClock::alarm);
    }
}

SystemWallClock::~SystemWallClock()
{
    if (d->fd >= 0)
        close(d->fd);
}

QDateTime SystemWallClock::now() const
{
    return QDateTime::currentDateTimeUtc();
}

QTimeZone SystemWallClock::timeZone() const
{
    return QTimeZone::systemTimeZone();
}

void SystemWallClock::setAlarm(const QDateTime &when)
{
    if (d->fallback) {
        if (!when.isValid()) {
            d->fallback->stop();
            return;
        }
        const qint64 wait = qBound<qint64>(0, QDateTime::currentDateTimeUtc().msecsTo(when),
                                           qint64(std::numeric_limits<int>::max()));
        d->fallback->start(int(wait));
        return;
    }
    d->armed = {};
    if (when.isValid()) {
        // Never 0, which would disarm the timer: a time before 1970 rings at once.
        const qint64 msecs = qMax<qint64>(1, when.toMSecsSinceEpoch());
        d->armed.it_value.tv_sec = time_t(msecs / 1000);
        d->armed.it_value.tv_nsec = long(msecs % 1000) * 1000000;
    }
    d->arm();
}

void SystemWallClock::readAlarm()
{
    quint64 expirations = 0;
    // EAGAIN is a wake-up with nothing to read.
    if (read(d->fd, &expirations, sizeof expirations) >= 0) {
        Q_EMIT alarm();
        return;
    }
    if (errno != ECANCELED)
        return;
    // The clock was set. The owner reads the time again and sets the alarm
    // anew; a step too small to matter only arms the same alarm again.
    const qint64 stepMs = std::llabs(wallClockOffsetMs() - d->offsetMs);
    d->arm();
    if (stepMs >= NoticedClockStepMs)
        Q_EMIT alarm();
}
