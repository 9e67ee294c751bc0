#pragma once

#include "run/UserMessages.h"

class QSystemTrayIcon;

// The launcher's messages: modal boxes at the default screen position or, on an
// unattended machine, a notification that holds nothing up (the run log has
// the failure in any case; without a notification area that is all).
class LaunchMessages : public UserMessages
{
public:
    void setUnattended(bool on) { m_unattended = on; }
    void setTrayIcon(QSystemTrayIcon *icon) { m_trayIcon = icon; }

    void showMessage(const QString &text) override;

private:
    bool m_unattended = false;
    QSystemTrayIcon *m_trayIcon = nullptr;
};
