#include "platform/WallClock.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QWinEventNotifier>

#include <qt_windows.h>

namespace {
// Windows tells every top-level window when the clock or the time zone was
// set; the program's own windows pass it here.
class ClockSetFilter : public QObject, public QAbstractNativeEventFilter
{
public:
    explicit ClockSetFilter(WallClock *clock) : QObject(clock), m_clock(clock)
    {
        QCoreApplication::instance()->installNativeEventFilter(this);
    }
    ~ClockSetFilter() override { QCoreApplication::instance()->removeNativeEventFilter(this); }

    bool nativeEventFilter(const QByteArray &, void *message, qintptr *) override
    {
        if (static_cast<const MSG *>(message)->message == WM_TIMECHANGE)
            QMetaObject::invokeMethod(m_clock, &WallClock::alarm, Qt::QueuedConnection);
        return false;
    }

private:
    WallClock *m_clock;
};

// 100-nanosecond intervals since 1601, the unit of the system's absolute times.
LARGE_INTEGER systemTime(const QDateTime &when)
{
    constexpr qint64 EpochOffsetMs = 11644473600000; // 1601 to 1970
    LARGE_INTEGER time;
    time.QuadPart = (qMax<qint64>(0, when.toMSecsSinceEpoch()) + EpochOffsetMs) * 10000;
    return time;
}
} // namespace

class SystemWallClock::Private
{
public:
    HANDLE timer = nullptr; // a waitable timer at an absolute time
    QWinEventNotifier *notifier = nullptr;
};

SystemWallClock::SystemWallClock(QObject *parent)
    : WallClock(parent), d(std::make_unique<Private>())
{
    // A timer at an absolute time keeps to the wall clock: it rings when the
    // clock reaches its time after a change of the clock, and on wake-up if its
    // time passed during the sleep. It resets itself once it has been noticed.
    d->timer = CreateWaitableTimerW(nullptr, FALSE, nullptr);
    d->notifier = new QWinEventNotifier(d->timer, this);
    connect(d->notifier, &QWinEventNotifier::activated, this, &SystemWallClock::readAlarm);
    if (QCoreApplication::instance())
        new ClockSetFilter(this);
}

SystemWallClock::~SystemWallClock()
{
    // The notifier must let go of the handle before it is closed.
    delete d->notifier;
    if (d->timer)
        CloseHandle(d->timer);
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
    if (!d->timer)
        return;
    if (!when.isValid()) {
        CancelWaitableTimer(d->timer);
        return;
    }
    // A positive due time is absolute, in UTC.
    const LARGE_INTEGER due = systemTime(when);
    SetWaitableTimer(d->timer, &due, 0, nullptr, nullptr, FALSE);
}

void SystemWallClock::readAlarm()
{
    Q_EMIT alarm();
}
