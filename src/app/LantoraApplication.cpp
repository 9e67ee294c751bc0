#include "app/LantoraApplication.h"

#include "app/DefaultErrorBox.h"
#include "ui/MainWindow.h"

#include <QLibraryInfo>
#include <QTranslator>

void LantoraApplication::setIdentity()
{
    // No display name: Qt would append it to every dialog's caption.
    setApplicationName(QStringLiteral("Lantora"));
    setOrganizationName(QStringLiteral("Pelmora"));
    setApplicationVersion(QStringLiteral(LANTORA_VERSION));
}

LantoraApplication::LantoraApplication(int &argc, char **argv) : QApplication(argc, argv)
{
    setIdentity();
    setDesktopFileName(QStringLiteral("lantora"));
    // The window may be hidden while the program lives in the notification area;
    // only closing the main window ends the program.
    setQuitOnLastWindowClosed(false);
    // The program speaks Japanese, so do Qt's own dialogs and buttons: their
    // texts come with the program (the Windows folder's "translations"), else
    // from the system's Qt.
    auto *qtTexts = new QTranslator(this);
    for (const QString &folder : {applicationDirPath() + QStringLiteral("/translations"),
                                  QLibraryInfo::path(QLibraryInfo::TranslationsPath)}) {
        if (qtTexts->load(QStringLiteral("qtbase_ja"), folder)) {
            installTranslator(qtTexts);
            break;
        }
    }
}

bool LantoraApplication::notify(QObject *receiver, QEvent *event)
{
    bool handled = false;
    const bool raised = !runHandler([&] { handled = QApplication::notify(receiver, event); });
    if (raised)
        qWarning("an error escaped a handler into the event dispatch (event type %d)",
                 int(event->type()));
    return handled;
}

bool LantoraApplication::startUp(MainWindow &window)
{
    if (runHandler([&window] { window.startUp(); }))
        return true;
    window.revealAfterFailedStartUp();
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
