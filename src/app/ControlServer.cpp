#include "app/ControlServer.h"

#include "app/ControlProtocol.h"
#include "platform/SingleInstance.h"
#include "show/ShowController.h"
#include "show/StatusJson.h"
#include "ui/MainWindow.h"

ControlServer::ControlServer(SingleInstance &instance, ShowController &show, MainWindow &window,
                             QObject *parent)
    : QObject(parent), m_instance(instance), m_show(show), m_window(window)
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
    switch (request->command) {
    case ControlCommand::Activate:
        m_window.comeForward(request->argument);
        break;
    case ControlCommand::Start:
        m_show.start(ShowController::By::Script);
        break;
    case ControlCommand::Stop:
        m_show.stop(ShowController::By::Script);
        break;
    case ControlCommand::Skip:
        m_show.skip(ShowController::By::Script);
        break;
    case ControlCommand::Quit:
        // From the event loop, after the reply has gone: a close may ask a question.
        m_window.requestQuit();
        break;
    case ControlCommand::Status:
        if (request->argument == JsonStatus)
            return ControlReply::Ok + ' ' +
                   statusJson(m_show.status(), QDateTime::currentDateTime());
        return ControlReply::Ok + ' ' + statusLine(m_show.status()) +
               (m_statusSuffix.isEmpty() ? QByteArray() : ' ' + m_statusSuffix);
    }
    return ControlReply::Ok;
}
