#include "platform/WallClock.h"

#include <QSocketNotifier>
#include <QTimer>

#include <cerrno>
#include <sys/timerfd.h>
#include <unistd.h>

#include <limits>

class SystemWallClock::Private
{
public:
    int fd = -1;
    QSocketNotifier *notifier = nullptr;
    // Only where the system offers no wall-clock timer: keeps time on the
    // monotonic clock, so a set clock or a sleep makes it ring late.
    QTimer *fallback = nullptr;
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
    itimerspec spec{};
    if (when.isValid()) {
        // Never 0, which would disarm the timer: a time before 1970 rings at once.
        const qint64 msecs = qMax<qint64>(1, when.toMSecsSinceEpoch());
        spec.it_value.tv_sec = time_t(msecs / 1000);
        spec.it_value.tv_nsec = long(msecs % 1000) * 1000000;
    }
    timerfd_settime(d->fd, TFD_TIMER_ABSTIME | TFD_TIMER_CANCEL_ON_SET, &spec, nullptr);
}

void SystemWallClock::readAlarm()
{
    quint64 expirations = 0;
    // ECANCELED: the clock was set. Either way the owner reads the time again
    // and sets the alarm anew; EAGAIN is a wake-up with nothing to read.
    if (read(d->fd, &expirations, sizeof expirations) < 0 && errno != ECANCELED)
        return;
    Q_EMIT alarm();
}
