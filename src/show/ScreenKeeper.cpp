/*
 * Steers keeping the screen awake and switching the display by whether a show runs and by the
 * opening hours. m_held keeps hold() and release() from repeating. m_offWhenStopped puts off a
 * switch-off asked for while a show runs until it stops. m_switchedOff remembers a switch-off that
 * worked, so that a starting show turns the display back on. Each outcome from the awake hold and
 * the display becomes a run event and a status change.
 */
#include "show/ScreenKeeper.h"

#include "run/RunEvent.h"
#include "run/RunStatus.h"

namespace {
// Any other state is named "unknown".
QString stateName(DisplayState state)
{
    switch (state) {
    case DisplayState::On:
        return QStringLiteral("on");
    case DisplayState::Off:
        return QStringLiteral("off");
    case DisplayState::Unknown:
        break;
    }
    return QStringLiteral("unknown");
}
} // namespace

ScreenKeeper::ScreenKeeper(std::unique_ptr<ScreenAwake> awake,
                           std::unique_ptr<DisplayPower> display, QObject *parent)
    : QObject(parent), m_awake(std::move(awake)), m_display(std::move(display))
{
    connect(m_awake.get(), &ScreenAwake::settled, this, &ScreenKeeper::awakeSettled);
}

// The hold's own destructor lets go.
ScreenKeeper::~ScreenKeeper() = default;

void ScreenKeeper::setKeepAwake(bool on)
{
    m_keepAwake = on;
    // Turning the option on while stopped holds nothing; runningChanged() holds once a show runs.
    if (on && m_running)
        hold();
    else if (!on)
        release();
}

void ScreenKeeper::runningChanged(bool running)
{
    m_running = running;
    if (running) {
        // A show is there to be seen: a display the hours switched off comes on.
        m_offWhenStopped = false;
        // Only a switch-off that took a route is undone.
        if (m_switchedOff)
            switchDisplay(DisplayState::On);
        if (m_keepAwake)
            hold();
        return;
    }
    release();
    // The hours ended during the show; the switch-off waits until now.
    if (m_offWhenStopped) {
        m_offWhenStopped = false;
        switchDisplay(DisplayState::Off);
    }
}

void ScreenKeeper::hoursEnded(bool running)
{
    // Does nothing unless the option to switch the display off is on.
    if (!m_displayOff)
        return;
    // A running show keeps the display on until it stops.
    if (running)
        m_offWhenStopped = true;
    else
        switchDisplay(DisplayState::Off);
}

void ScreenKeeper::hoursOpened(bool running)
{
    // Hours that open cancel a switch-off still waiting.
    m_offWhenStopped = false;
    // A running show switched the display on as it started.
    if (m_displayOff && !running)
        switchDisplay(DisplayState::On);
}

void ScreenKeeper::hold()
{
    if (m_held)
        return;
    m_held = true;
    // No routes are known until awakeSettled(), so describe() reads "asking" meanwhile.
    m_routes.reset();
    m_awake->hold();
}

void ScreenKeeper::release()
{
    if (!m_held)
        return;
    m_held = false;
    m_routes.reset();
    m_awake->release();
    // Only a release reports status here; after a hold it comes with awakeSettled().
    Q_EMIT statusChanged();
}

void ScreenKeeper::awakeSettled(const AwakeRoutes &routes)
{
    m_routes = routes;
    RunEvent event;
    event.type = RunEvent::Type::Awake;
    // No route taken gives "none reason=" and the refusals; otherwise the routes taken, joined by
    // commas.
    event.reason = routes.taken.isEmpty() ? QStringLiteral("none reason=") + routes.refusals
                                          : routes.taken.join(QLatin1Char(','));
    Q_EMIT happened(event);
    Q_EMIT statusChanged();
}

void ScreenKeeper::switchDisplay(DisplayState wanted)
{
    const DisplaySwitch done = m_display->switchTo(wanted);
    // A switch-off without a route counts as not switched off.
    m_switchedOff = wanted == DisplayState::Off && !done.route.isEmpty();
    m_lastSwitch = done;
    const bool noRoute = done.route.isEmpty();
    // A run of failures with no route is logged once, until a switch takes a route again.
    if (noRoute && m_toldNoRoute)
        return;
    m_toldNoRoute = noRoute;
    RunEvent event;
    event.type = RunEvent::Type::Display;
    event.reason =
        stateName(done.state) + (noRoute ? QStringLiteral(" route=none reason=") + done.reason
                                         : QStringLiteral(" route=") + done.route);
    Q_EMIT happened(event);
    Q_EMIT statusChanged();
}

void ScreenKeeper::describe(RunStatus &status) const
{
    // Nothing is held while no run is active: nothing to tell.
    if (m_running) {
        // Checked in order: option off, answer pending, all routes refused, or the routes taken.
        if (!m_keepAwake)
            status.awakeReason = QStringLiteral("off");
        else if (!m_routes)
            status.awakeReason = QStringLiteral("asking");
        else if (m_routes->taken.isEmpty())
            status.awakeReason = m_routes->refusals;
        else
            status.awakeRoutes = m_routes->taken;
    }
    // The last switch is reported whether or not a show runs.
    if (m_lastSwitch) {
        status.display = stateName(m_lastSwitch->state);
        status.displayRoute = m_lastSwitch->route;
        status.displayReason = m_lastSwitch->reason;
    }
}
