#include "app/CommandLine.h"
#include "app/ControlClient.h"
#include "app/ControlServer.h"
#include "app/LantoraApplication.h"
#include "app/Watcher.h"
#include "fleet/Fleet.h"
#include "platform/Activation.h"
#include "platform/OpenFileLimit.h"
#include "platform/ParentConsole.h"
#include "platform/RegularFile.h"
#include "platform/ServiceManager.h"
#include "platform/ShellOpen.h"
#include "platform/SingleInstance.h"
#include "platform/TerminationSignal.h"
#include "settings/SettingsStore.h"
#include "show/ShowController.h"
#include "ui/MainWindow.h"

#include <QCoreApplication>
#include <QMessageBox>
#include <QSessionManager>
#include <QTimer>

namespace {
// After the start-up, so that it does not compete with the window's first showing.
constexpr std::chrono::seconds DocumentWarmUpDelay{1};

// Said on standard error and in a box that holds nothing up.
void warnUnprotected(const QString &reason)
{
    const QString text = QStringLiteral("多重起動の防止が働いていません\n") + reason;
    qWarning("%s", qUtf8Printable(text));
    auto *box = new QMessageBox(QMessageBox::Warning, QStringLiteral("Lantora"), text);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setModal(false);
    box->show();
}
} // namespace

int main(int argc, char *argv[])
{
    failWritesPastFileSizeLimit();
    raiseOpenFileLimit();
    LantoraApplication::setIdentity();
    SingleInstance instance(QStringLiteral("Lantora_Mutex"));
    CommandLine commandLine;
    {
        // Commands, and starts that find Lantora running, need no window and
        // no display.
        const QCoreApplication app(argc, argv);
        // What a command or a mistake on the command line prints reaches the
        // caller; a Lantora that goes on with a window lets go of its console.
        const ParentConsole console;
        commandLine = readCommandLine(app);
        if (commandLine.action == CommandLine::Action::Watch)
            return watchLantora(instance);
        if (const std::optional<int> exitCode = runWithoutWindow(commandLine, instance))
            return *exitCode;
    }

    // While no other thread runs yet.
    prepareShellOpen();
    LantoraApplication app(argc, argv);
    // A start that begins the show opens its first entry as soon as the window
    // is up: what a document would wait for is read while the window is built.
    if (commandLine.action == CommandLine::Action::Start)
        warmShellOpen();
    MainWindow window;
    // The end of the desktop session, as this process hears of it, goes to the
    // window's shutdown sequence (ui/ShutdownSequence), which every close takes.
    const TerminationSignal termination;
    QObject::connect(&termination, &TerminationSignal::received, &window, &MainWindow::endSession);
    QObject::connect(&app, &LantoraApplication::quitRequested, &window, &MainWindow::endSession);
    QObject::connect(&app, &QGuiApplication::commitDataRequest, &window,
                     [&window](QSessionManager &) { window.querySessionEnd(); });

    // Start-up runs from the event loop, so an error in it reaches the default
    // error box like any handler's, and a show asked for on the command line
    // starts only after a start-up without one. Later starts are answered once
    // start-up is over.
    ControlServer control(instance, window.showController(), window);
    control.setStatusSuffix(takeWatcherStatus());
    // Declared after the window, so it goes first: its goodbye speaks of the show.
    std::unique_ptr<QObject> fleet;
    QMetaObject::invokeMethod(
        &window,
        [&app, &window, &fleet, commandLine] {
            const bool started = app.startUp(window);
            // The settings were read even when the list was not.
            if (const SettingsStore *settings = window.settings())
                fleet = startFleet(window.showController(), settings->fleet());
            if (started && commandLine.action == CommandLine::Action::Start) {
                if (commandLine.resume)
                    window.showController().resume();
                else
                    window.showController().start(ShowController::By::Login);
            }
            // A service manager that waits for us (Type=notify) hears that we are up.
            notifyServiceManager("READY=1");
            // Once the window is up, what the first document would wait for.
            QTimer::singleShot(DocumentWarmUpDelay, &window, &warmShellOpen);
        },
        Qt::QueuedConnection);
    // A service manager's watchdog hears from the event loop for as long as it turns.
    QTimer watchdog;
    if (const auto interval = serviceWatchdogInterval()) {
        QObject::connect(&watchdog, &QTimer::timeout, [] { notifyServiceManager("WATCHDOG=1"); });
        watchdog.start(*interval);
    }
    QMetaObject::invokeMethod(
        &control,
        [&instance, &control] {
            forgetStartupActivationToken();
            if (!instance.holdsLock())
                warnUnprotected(instance.unavailableReason());
            control.listen();
        },
        Qt::QueuedConnection);
    const int exitCode = app.exec();
    instance.stopListening();
    return exitCode;
}
