/*
 * Shows launch messages either as an information box that calls back once it is closed, or as a
 * warning notification from the tray icon.
 */
#include "ui/LaunchMessages.h"

#include "ui/MessageBox.h"

#include <QSystemTrayIcon>

namespace {
// How long an unattended machine shows a launch failure.
constexpr int NotificationMs = 5000;
} // namespace

void LaunchMessages::showAndWait(const QString &text, std::function<void()> closed)
{
    openMessageBox(QMessageBox::Information, text, std::move(closed));
}

void LaunchMessages::notify(const QString &text)
{
    // With no icon set, or with no notification area, nothing is shown.
    if (m_trayIcon && QSystemTrayIcon::isSystemTrayAvailable())
        m_trayIcon->showMessage(QStringLiteral("Lantora"), text, QSystemTrayIcon::Warning,
                                NotificationMs);
}
