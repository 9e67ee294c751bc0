#include "app/DefaultErrorBox.h"
#include "app/LantoraApplication.h"
#include "platform/AppError.h"
#include "platform/SingleInstance.h"
#include "platform/TerminationSignal.h"
#include "ui/Starter.h"

#include <QCoreApplication>
#include <QSessionManager>

namespace {
// What the desktop gave us to let the running instance take the focus.
QByteArray activationToken()
{
    QByteArray token = qgetenv("XDG_ACTIVATION_TOKEN");
    return token.isEmpty() ? qgetenv("DESKTOP_STARTUP_ID") : token;
}
} // namespace

int main(int argc, char *argv[])
{
    SingleInstance instance(QStringLiteral("Lantora_Mutex"));
    if (!instance.tryAcquire()) {
        QCoreApplication app(argc, argv);
        instance.requestActivation(activationToken());
        return 0;
    }

    LantoraApplication app(argc, argv);
    TLTFrm LTFrm;
    // The end of the session cleans up but does not write the settings.
    const TerminationSignal termination;
    QObject::connect(&termination, &TerminationSignal::received, &LTFrm, &TLTFrm::endSession);
    QObject::connect(&app, &QGuiApplication::commitDataRequest, &LTFrm,
                     [&LTFrm](QSessionManager &) { LTFrm.endSession(); });

    try {
        LTFrm.FormCreate();
    } catch (const AppError &error) {
        showDefaultErrorBox(error.message());
    }
    // Quit chosen while start-up was still cleaning up.
    if (LTFrm.isTerminating())
        return 0;

    QObject::connect(&instance, &SingleInstance::activationRequested, &LTFrm, &TLTFrm::comeForward);
    instance.listen();
    return app.exec();
}
