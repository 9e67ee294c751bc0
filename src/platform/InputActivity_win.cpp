#include "platform/InputActivity.h"

#include <QTimer>

#include <windows.h>

namespace {
// The system keeps only the time of the last input: it is looked at this often.
constexpr int LookEveryMs = 1000;

DWORD lastInputTick()
{
    LASTINPUTINFO info{sizeof(info), 0};
    return GetLastInputInfo(&info) ? info.dwTime : 0;
}
} // namespace

class SystemInputActivity::Private
{
public:
    QTimer look;
    DWORD lastSeen = 0;
};

SystemInputActivity::SystemInputActivity(QObject *parent)
    : InputActivity(parent), d(std::make_unique<Private>())
{
    d->look.setInterval(LookEveryMs);
    connect(&d->look, &QTimer::timeout, this, [this] {
        const DWORD last = lastInputTick();
        if (last == d->lastSeen)
            return;
        d->lastSeen = last;
        Q_EMIT inputSeen();
    });
}

SystemInputActivity::~SystemInputActivity() = default;

QString SystemInputActivity::unavailableReason() const
{
    return {};
}

void SystemInputActivity::watch(bool on)
{
    if (on == d->look.isActive())
        return;
    if (on) {
        // Input from before the watch holds nothing.
        d->lastSeen = lastInputTick();
        d->look.start();
    } else {
        d->look.stop();
    }
}
