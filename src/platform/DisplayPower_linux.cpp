#include "platform/DisplayPower.h"

#include "platform/Dpms_linux.h"

DisplaySwitch SystemDisplayPower::switchTo(DisplayState wanted)
{
    const XcbConnection x11 = connectToX11Display();
    if (!x11)
        return {DisplayState::Unknown, {}, QStringLiteral("no X11 display")};
    Dpms dpms(x11.get());
    if (!dpms.missingReason().isEmpty())
        return {DisplayState::Unknown, {}, dpms.missingReason()};
    bool done = false;
    if (wanted == DisplayState::Off) {
        done = dpms.forceLevel(XCB_DPMS_DPMS_MODE_OFF);
    } else {
        // A switch that is off keeps the display on already; once it is on,
        // the switch goes back to how the user had it.
        done = !dpms.isEnabled() || dpms.forceLevel(XCB_DPMS_DPMS_MODE_ON);
        dpms.putBack();
    }
    if (!done)
        return {DisplayState::Unknown, {}, QStringLiteral("the X server refused the power level")};
    const std::optional<xcb_dpms_dpms_mode_t> level = dpms.level();
    if (!level)
        return {DisplayState::Unknown, QStringLiteral("dpms"), {}};
    return {*level == XCB_DPMS_DPMS_MODE_ON ? DisplayState::On : DisplayState::Off,
            QStringLiteral("dpms"),
            {}};
}
