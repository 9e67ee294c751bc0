#include "platform/ScreenAwake.h"

#include "platform/SystemError.h"

#include <windows.h>

// The execution state belongs to the UI thread, where the show holds it, and
// ends with the thread: a crash leaves nothing behind.
class SystemScreenAwake::Private
{
public:
    bool held = false;
};

SystemScreenAwake::SystemScreenAwake(QObject *parent)
    : ScreenAwake(parent), d(std::make_unique<Private>())
{}

SystemScreenAwake::~SystemScreenAwake()
{
    release();
}

void SystemScreenAwake::hold()
{
    if (d->held)
        return;
    d->held = true;
    AwakeRoutes routes;
    if (SetThreadExecutionState(ES_CONTINUOUS | ES_DISPLAY_REQUIRED | ES_SYSTEM_REQUIRED) != 0)
        routes.taken << QStringLiteral("execution-state");
    else
        routes.refusals =
            QStringLiteral("execution-state: ") + systemErrorText(int(GetLastError()));
    Q_EMIT settled(routes);
}

void SystemScreenAwake::release()
{
    if (!d->held)
        return;
    d->held = false;
    SetThreadExecutionState(ES_CONTINUOUS);
}
