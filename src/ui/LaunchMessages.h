#pragma once

#include "run/UserMessages.h"

class QSystemTrayIcon;

// The launcher's messages: boxes at the default screen position or, on an
// unattended machine, a notification that holds nothing up (the run log has
// the failure in any case; without a notification area that is all).
class LaunchMessages : public UserMessages
{
public:
    void setTrayIcon(QSystemTrayIcon *icon) { m_trayIcon = icon; }

    void showAndWait(const QString &text, std::function<void()> closed) override;
    void notify(const QString &text) override;

private:
    QSystemTrayIcon *m_trayIcon = nullptr;
};
