#include "app/ControlServer.h"

#include "app/ControlProtocol.h"
#include "platform/SingleInstance.h"
#include "ui/MainWindow.h"

ControlServer::ControlServer(SingleInstance &instance, MainWindow &window, QObject *parent)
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
    // A start that came to a closing window would be lost with it: it is told
    // so, and starts anew once this instance has gone. What the other commands
    // ask for, the close does anyway.
    const bool needsThisInstance =
        request->command == ControlCommand::Activate || request->command == ControlCommand::Start;
    if (needsThisInstance && m_window.isClosing())
        return ControlReply::Closing;
    // The actions' handlers run from the event loop, after the reply has gone:
    // a run does not return before it ends.
    switch (request->command) {
    case ControlCommand::Activate:
        m_window.comeForward(request->argument);
        break;
    case ControlCommand::Start:
        m_window.requestStart();
        break;
    case ControlCommand::Stop:
        m_window.requestStop();
        break;
    case ControlCommand::Skip:
        m_window.requestSkip();
        break;
    case ControlCommand::Quit:
        m_window.requestQuit();
        break;
    case ControlCommand::Status:
        return ControlReply::Ok + ' ' + statusLine(m_window.runStatus());
    }
    return ControlReply::Ok;
}
