#include "app/ControlClient.h"

#include "app/CommandLine.h"
#include "platform/Activation.h"
#include "platform/Autostart.h"
#include "platform/ProgramFile.h"
#include "platform/SingleInstance.h"

#include <QDeadlineTimer>
#include <QThread>

#include <cstdio>
#include <optional>

namespace {
// How long a start waits for an instance that is starting or closing.
constexpr int PatienceMs = 5000;
// The wait for the reply to a request that was taken; an instance that is
// busy answers within it.
constexpr int ReplyTimeoutMs = 5000;
constexpr int RetryIntervalMs = 100;
// The exit code of a command that finds no running instance.
constexpr int NotRunning = 3;
// The exit code of a request taken but not answered: it runs, so it is not to be repeated.
constexpr int NotAnswered = 4;
// How long a quit may take: the close finishes the cleanup and writes the settings.
constexpr int QuitPatienceMs = 15000;
// The exit code of a quit that the running instance took but did not carry out.
constexpr int DidNotQuit = 5;

int fail(const QString &message, int exitCode = EXIT_FAILURE)
{
    std::fprintf(stderr, "lantora: %s\n", qUtf8Printable(message));
    return exitCode;
}

// The exit code for what the running instance answered; its answer, if any,
// goes to standard output.
int answered(const QByteArray &reply)
{
    if (reply == ControlReply::Ok)
        return EXIT_SUCCESS;
    if (reply.startsWith(ControlReply::Ok + ' ')) {
        std::printf("%s\n", reply.mid(ControlReply::Ok.size() + 1).constData());
        return EXIT_SUCCESS;
    }
    return fail(QStringLiteral("the running Lantora does not know this command"));
}

ControlRequest requestFor(const CommandLine &commandLine)
{
    switch (commandLine.action) {
    case CommandLine::Action::Start:
        return {ControlCommand::Start, {}};
    case CommandLine::Action::Stop:
        return {ControlCommand::Stop, {}};
    case CommandLine::Action::Skip:
        return {ControlCommand::Skip, {}};
    case CommandLine::Action::Quit:
        return {ControlCommand::Quit, {}};
    case CommandLine::Action::Status:
        return {ControlCommand::Status, commandLine.json ? JsonStatus : QByteArray()};
    default:
        // What the desktop gave us lets the running instance take the focus.
        return {ControlCommand::Activate, activationTokenToSend()};
    }
}
// True once the running instance has ended: its lock is free.
bool waitForInstanceToEnd(SingleInstance &instance, int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    while (instance.tryAcquire() == SingleInstance::Lock::HeldElsewhere) {
        if (deadline.hasExpired())
            return false;
        QThread::msleep(RetryIntervalMs);
    }
    // The lock this took goes with this process, which starts no instance.
    return true;
}

// What an exchange settled: an answer (a closing instance did nothing with
// the request), or a request taken but unanswered, which is never sent again:
// the instance carries it out when it gets to it. Nothing when the request
// may still go to an instance.
std::optional<Delivery> settledBy(const SingleInstance::Exchange &exchange)
{
    switch (exchange.outcome) {
    case SingleInstance::Exchange::Outcome::Answered:
        if (exchange.reply != ControlReply::Closing)
            return Delivery{Delivery::Outcome::Answered, exchange.reply};
        break;
    case SingleInstance::Exchange::Outcome::Unanswered:
        return Delivery{Delivery::Outcome::Unanswered, {}};
    case SingleInstance::Exchange::Outcome::NotTaken:
        break;
    }
    return std::nullopt;
}

// Another session's Lantora has no lock that this session can see: its pipe
// alone tells whether it runs.
Delivery deliverToSession(const SingleInstance &other, const ControlRequest &request)
{
    return settledBy(other.sendRequest(encodeRequest(request), PatienceMs, ReplyTimeoutMs))
        .value_or(Delivery{Delivery::Outcome::NoInstance, {}});
}
} // namespace

Delivery deliverRequest(SingleInstance &instance, const ControlRequest &request)
{
    const QDeadlineTimer deadline(PatienceMs);
    const QByteArray line = encodeRequest(request);
    for (;;) {
        if (instance.tryAcquire() != SingleInstance::Lock::HeldElsewhere)
            return {Delivery::Outcome::NoInstance, {}};
        if (const std::optional<Delivery> settled = settledBy(
                instance.sendRequest(line, int(deadline.remainingTime()), ReplyTimeoutMs)))
            return *settled;
        if (deadline.hasExpired())
            return {Delivery::Outcome::NotTaken, {}};
        QThread::msleep(RetryIntervalMs);
    }
}

std::optional<int> runWithoutWindow(const CommandLine &commandLine, SingleInstance &instance)
{
    if (commandLine.action == CommandLine::Action::Autostart) {
        QString error;
        if (!setAutostart(commandLine.autostartOn, programFilePath().value_or(QString()), &error))
            return fail(error);
        return EXIT_SUCCESS;
    }
    const ControlRequest request = requestFor(commandLine);
    // Another session's Lantora: the one named, or, for a command from a
    // session without one (SSH), the console's.
    std::unique_ptr<SingleInstance> elsewhere;
    Delivery delivery;
    if (commandLine.session) {
        elsewhere = instance.inSession(*commandLine.session);
        delivery = deliverToSession(*elsewhere, request);
    } else {
        delivery = deliverRequest(instance, request);
        if (delivery.outcome == Delivery::Outcome::NoInstance &&
            commandLine.action != CommandLine::Action::Open) {
            if (const std::optional<quint32> console = SingleInstance::consoleSessionElsewhere()) {
                elsewhere = instance.inSession(*console);
                delivery = deliverToSession(*elsewhere, request);
            }
        }
    }
    switch (delivery.outcome) {
    case Delivery::Outcome::Answered:
        // Another session's lock cannot be seen from here: its quit is not waited for.
        if (commandLine.action == CommandLine::Action::Quit && delivery.reply == ControlReply::Ok &&
            !elsewhere && !waitForInstanceToEnd(instance, QuitPatienceMs))
            return fail(QStringLiteral("the running Lantora did not quit; its settings may not "
                                       "have been written, and it asks whether to quit without "
                                       "saving them"),
                        DidNotQuit);
        return answered(delivery.reply);
    case Delivery::Outcome::NotTaken:
        return fail(QStringLiteral("the running Lantora does not answer; nothing was done"));
    case Delivery::Outcome::Unanswered:
        return fail(QStringLiteral("the running Lantora took the request but has not answered "
                                   "within %1 seconds; it carries it out once it can")
                        .arg(ReplyTimeoutMs / 1000),
                    NotAnswered);
    case Delivery::Outcome::NoInstance:
        break;
    }
    // Only a start becomes the running instance, and only for this session;
    // the other commands never start one.
    switch (commandLine.action) {
    case CommandLine::Action::Open:
    case CommandLine::Action::Start:
        if (!commandLine.session)
            return std::nullopt;
        break;
    case CommandLine::Action::Status:
        std::printf(commandLine.json ? "{\"state\":\"not-running\"}\n" : "state=not-running\n");
        return NotRunning;
    default:
        break;
    }
    std::fprintf(stderr, "lantora: Lantora does not run\n");
    return NotRunning;
}
