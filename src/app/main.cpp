#include "app/ControlClient.h"
#include "app/ControlServer.h"
#include "app/LantoraApplication.h"
#include "platform/SingleInstance.h"
#include "platform/TerminationSignal.h"
#include "ui/Starter.h"

#include <QCoreApplication>
#include <QMessageBox>
#include <QSessionManager>

namespace {
// What the desktop gave us to let the running instance take the focus.
QByteArray activationToken()
{
    QByteArray token = qgetenv("XDG_ACTIVATION_TOKEN");
    return token.isEmpty() ? qgetenv("DESKTOP_STARTUP_ID") : token;
}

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
    SingleInstance instance(QStringLiteral("Lantora_Mutex"));
    if (instance.tryAcquire() == SingleInstance::Lock::HeldElsewhere) {
        QCoreApplication app(argc, argv);
        const Delivery delivery =
            deliverRequest(instance, {ControlCommand::Activate, activationToken()});
        if (delivery.outcome != Delivery::Outcome::NoInstance)
            return 0;
        // The running instance was closing and has gone: this start takes its place.
    }

    LantoraApplication app(argc, argv);
    TLTFrm LTFrm;
    // The end of the session: the session manager's query runs the cleanup, and
    // its request to quit, SIGTERM or SIGHUP write the settings as a close does
    // and end the program.
    const TerminationSignal termination;
    QObject::connect(&termination, &TerminationSignal::received, &LTFrm, &TLTFrm::endSession);
    QObject::connect(&app, &LantoraApplication::quitRequested, &LTFrm, &TLTFrm::endSession);
    QObject::connect(&app, &QGuiApplication::commitDataRequest, &LTFrm,
                     [&LTFrm](QSessionManager &) { LTFrm.querySessionEnd(); });

    // Start-up runs from the event loop, so an error in it reaches the default
    // error box like any handler's; later starts are answered once it is over.
    ControlServer control(instance, LTFrm);
    QMetaObject::invokeMethod(
        &LTFrm, [&app, &LTFrm] { app.startUp(LTFrm); }, Qt::QueuedConnection);
    QMetaObject::invokeMethod(
        &control,
        [&instance, &control] {
            // Our own start-up tokens are used up: launched programs must not inherit them.
            qunsetenv("XDG_ACTIVATION_TOKEN");
            qunsetenv("DESKTOP_STARTUP_ID");
            if (!instance.holdsLock())
                warnUnprotected(instance.unavailableReason());
            control.listen();
        },
        Qt::QueuedConnection);
    const int exitCode = app.exec();
    instance.stopListening();
    return exitCode;
}
