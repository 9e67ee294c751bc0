#include "app/LantoraApplication.h"

#include "app/DefaultErrorBox.h"
#include "platform/AppError.h"

LantoraApplication::LantoraApplication(int &argc, char **argv) : QApplication(argc, argv)
{
    setApplicationName(QStringLiteral("Lantora"));
    setApplicationDisplayName(QStringLiteral("Lantora"));
    setOrganizationName(QStringLiteral("Pelmora"));
    setApplicationVersion(QStringLiteral(LANTORA_VERSION));
    setDesktopFileName(QStringLiteral("lantora"));
    // The window may be hidden while the program lives in the notification area;
    // only closing the main window ends the program.
    setQuitOnLastWindowClosed(false);
}

bool LantoraApplication::notify(QObject *receiver, QEvent *event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const AppError &error) {
        reportError(error.message());
    } catch (const std::exception &error) {
        reportError(QString::fromLocal8Bit(error.what()));
    }
    return false;
}

bool LantoraApplication::event(QEvent *event)
{
    // Told before the application closes its windows, so that the window can tell
    // the end of the session from the user closing it.
    if (event->type() == QEvent::Quit)
        Q_EMIT quitRequested();
    return QApplication::event(event);
}

void LantoraApplication::reportError(const QString &message)
{
    showDefaultErrorBox(message);
}
