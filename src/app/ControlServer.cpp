#include "app/ControlServer.h"

#include "app/ControlProtocol.h"
#include "platform/SingleInstance.h"
#include "ui/Starter.h"

ControlServer::ControlServer(SingleInstance &instance, TLTFrm &window, QObject *parent)
    : QObject(parent), m_instance(instance), m_window(window)
{}

bool ControlServer::listen()
{
    return m_instance.listen([this](const QByteArray &line) { return answer(line); });
}

QByteArray ControlServer::answer(const QByteArray &line)
{
    const std::optional<ControlRequest> request = decodeRequest(line);
    if (!request)
        return ControlReply::Unknown;
    // A start that came forward to a closing window would be lost with it: it
    // is told so, and starts anew once this instance has gone.
    if (m_window.isClosing())
        return ControlReply::Closing;
    switch (request->command) {
    case ControlCommand::Activate:
        m_window.comeForward(request->argument);
        break;
    }
    return ControlReply::Ok;
}
