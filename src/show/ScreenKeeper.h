#pragma once

#include "platform/DisplayPower.h"
#include "platform/ScreenAwake.h"

#include <QObject>

#include <memory>
#include <optional>

struct RunEvent;
struct RunStatus;

// What the show does to the screen. While a run is active the screen is held
// awake (Keep awake, on by default). When the opening hours end the show, the
// display is switched off once the run has stopped, and on again at the next
// opening, or as soon as a run starts before it (Display off, off by default).
// Each outcome goes to the run log, and into the status.
class ScreenKeeper : public QObject
{
    Q_OBJECT

public:
    ScreenKeeper(std::unique_ptr<ScreenAwake> awake, std::unique_ptr<DisplayPower> display,
                 QObject *parent = nullptr);
    ~ScreenKeeper() override;

    void setKeepAwake(bool on);
    bool keepAwake() const { return m_keepAwake; }
    void setDisplayOff(bool on) { m_displayOff = on; }
    bool displayOff() const { return m_displayOff; }

    // The show's run has begun or ended.
    void runningChanged(bool running);
    // The opening hours ended the show, which may still be stopping.
    void hoursEnded(bool running);
    // The opening hours opened.
    void hoursOpened(bool running);

    // The awake hold and the display's state, as the status tells them.
    void describe(RunStatus &status) const;

Q_SIGNALS:
    // An outcome for the run log: the awake hold of a run, a switch of the display.
    void happened(const RunEvent &event);
    void statusChanged();

private:
    void hold();
    void release();
    void awakeSettled(const AwakeRoutes &routes);
    void switchDisplay(DisplayState wanted);

    std::unique_ptr<ScreenAwake> m_awake;
    std::unique_ptr<DisplayPower> m_display;
    bool m_keepAwake = true;
    bool m_displayOff = false;
    bool m_running = false;
    bool m_held = false;
    // The hold's answers, once they are in.
    std::optional<AwakeRoutes> m_routes;
    // The hours ended the show while it was still stopping.
    bool m_offWhenStopped = false;
    // The display as we last switched it, and whether we switched it off.
    std::optional<DisplaySwitch> m_lastSwitch;
    bool m_switchedOff = false;
    // A display without any route is said once.
    bool m_toldNoRoute = false;
};
