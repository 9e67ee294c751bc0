#include "platform/WallClock.h"

#include <QSocketNotifier>
#include <QTimer>

#include <cerrno>
#include <sys/timerfd.h>
#include <unistd.h>

#include <limits>

SystemWallClock::SystemWallClock(QObject *parent) : WallClock(parent)
{
    // A timer on the real-time clock at an absolute time: the kernel moves it
    // with every change of the clock and fires it on wake-up if its time passed
    // during the sleep; "cancel on set" also wakes us when the clock is set.
    m_fd = timerfd_create(CLOCK_REALTIME, TFD_CLOEXEC | TFD_NONBLOCK);
    if (m_fd >= 0) {
        m_notifier = new QSocketNotifier(m_fd, QSocketNotifier::Read, this);
        connect(m_notifier, &QSocketNotifier::activated, this, &SystemWallClock::readAlarm);
    } else {
        m_fallback = new QTimer(this);
        m_fallback->setSingleShot(true);
        m_fallback->setTimerType(Qt::PreciseTimer);
        connect(m_fallback, &QTimer::timeout, this, &WallClock::alarm);
    }
}

SystemWallClock::~SystemWallClock()
{
    if (m_fd >= 0)
        close(m_fd);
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
    if (m_fallback) {
        if (!when.isValid()) {
            m_fallback->stop();
            return;
        }
        const qint64 wait = qBound<qint64>(0, QDateTime::currentDateTimeUtc().msecsTo(when),
                                           qint64(std::numeric_limits<int>::max()));
        m_fallback->start(int(wait));
        return;
    }
    itimerspec spec{};
    if (when.isValid()) {
        // Never 0, which would disarm the timer: a time before 1970 rings at once.
        const qint64 msecs = qMax<qint64>(1, when.toMSecsSinceEpoch());
        spec.it_value.tv_sec = time_t(msecs / 1000);
        spec.it_value.tv_nsec = long(msecs % 1000) * 1000000;
    }
    timerfd_settime(m_fd, TFD_TIMER_ABSTIME | TFD_TIMER_CANCEL_ON_SET, &spec, nullptr);
}

void SystemWallClock::readAlarm()
{
    quint64 expirations = 0;
    // ECANCELED: the clock was set. Either way the owner reads the time again
    // and sets the alarm anew; EAGAIN is a wake-up with nothing to read.
    if (read(m_fd, &expirations, sizeof expirations) < 0 && errno != ECANCELED)
        return;
    Q_EMIT alarm();
}
