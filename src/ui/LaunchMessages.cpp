#include "ui/LaunchMessages.h"

#include "ui/MessageBox.h"

#include <QSystemTrayIcon>

namespace {
// How long an unattended machine shows a launch failure.
constexpr int NotificationMs = 5000;
} // namespace

void LaunchMessages::showMessage(const QString &text)
{
    if (!m_unattended)
        showMessageBox(QMessageBox::Information, text);
    else if (m_trayIcon && QSystemTrayIcon::isSystemTrayAvailable())
        m_trayIcon->showMessage(QStringLiteral("Lantora"), text, QSystemTrayIcon::Warning,
                                NotificationMs);
}
