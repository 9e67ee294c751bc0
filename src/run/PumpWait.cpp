#include "run/PumpWait.h"

#include <QEventLoop>
#include <QScopedValueRollback>
#include <QTimer>

void PumpWait(int ms)
{
    InterruptiblePause().wait(ms);
}

void InterruptiblePause::wait(int ms)
{
    // The loop handles what is pending before the timer can fire, also for 0 ms.
    QEventLoop loop;
    // A precise timer: a coarse one may end a 2000 ms pause up to 5 % early.
    QTimer timer;
    timer.setTimerType(Qt::PreciseTimer);
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    timer.start(ms);
    const QScopedValueRollback current(m_loop, &loop);
    loop.exec();
}

void InterruptiblePause::interrupt()
{
    if (m_loop)
        m_loop->quit();
}
