#pragma once

#include <QString>

enum class DisplayState
{
    On,
    Off,
    Unknown
};

// What a switch of the display did: the state read back afterwards, and the
// route that carried it, or why none could.
struct DisplaySwitch
{
    DisplayState state = DisplayState::Unknown;
    QString route;  // empty when no route answered
    QString reason; // why no route answered
};

// Switches the display itself on and off (power, not a picture).
class DisplayPower
{
public:
    virtual ~DisplayPower() = default;

    // By the strongest route that answers; the state is read back where the
    // system can tell it.
    virtual DisplaySwitch switchTo(DisplayState wanted) = 0;
};

// On X11 "dpms" (the display power management extension's forced level); on
// Windows "monitor-power" (the SC_MONITORPOWER system command), whose result
// Windows does not tell.
class SystemDisplayPower : public DisplayPower
{
public:
    DisplaySwitch switchTo(DisplayState wanted) override;
};
