/*
 * Parses the application's arguments into a CommandLine. Help, version and every argument
 * combination that makes no sense are answered on the terminal, and the process ends there instead
 * of returning. Seven command options are known, and at most one may be given; with none, the
 * action stays Open. The modifiers are then checked against the chosen command: --resume only with
 * --start, --json only with --status, and --session only with a command for an already running
 * Lantora. --autostart must be given on or off.
 */
#include "app/CommandLine.h"

#include <QCommandLineParser>
#include <QCoreApplication>

#include <cstdio>
#include <cstdlib>

namespace {
// std::exit runs no destructors of the callers' local objects, such as the parser in
// readCommandLine, so the stream is flushed before it.
[[noreturn]] void answerAndEnd(std::FILE *stream, const QString &text, int exitCode)
{
    std::fputs(qUtf8Printable(text), stream);
    std::fflush(stream);
    std::exit(exitCode);
}

// Every refusal is one line on standard error and exit code EXIT_FAILURE.
[[noreturn]] void refuse(const QString &message)
{
    answerAndEnd(stderr, message + QLatin1Char('\n'), EXIT_FAILURE);
}
} // namespace

CommandLine readCommandLine(const QCoreApplication &app)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Plays a prepared list of programs and documents one after another.\n"
                       "The commands go to the Lantora that runs in this login session."));
    // Besides --help, Qt's help option brings --help-all, which is therefore tested by name
    // further down.
    const QCommandLineOption help = parser.addHelpOption();
    const QCommandLineOption version = parser.addVersionOption();
    const QCommandLineOption start(
        QStringLiteral("start"),
        QStringLiteral("Start the show; when Lantora does not run yet, it starts and then "
                       "starts the show."));
    const QCommandLineOption stop(
        QStringLiteral("stop"),
        QStringLiteral("Stop the show once the running program has ended."));
    const QCommandLineOption skip(
        QStringLiteral("skip"),
        QStringLiteral("End the running program the polite way; the show goes on with the "
                       "next entry."));
    const QCommandLineOption quit(QStringLiteral("quit"),
                                  QStringLiteral("Quit Lantora, saving its settings."));
    const QCommandLineOption status(
        QStringLiteral("status"),
        QStringLiteral("Print what runs, on one line; exit code 3 when Lantora does not run."));
    // The only command that takes a value; it still counts as one command like the others.
    const QCommandLineOption autostart(
        QStringLiteral("autostart"),
        QStringLiteral("Start Lantora with --start at login (on), or no longer (off)."),
        QStringLiteral("on|off"));
    const QCommandLineOption resume(
        QStringLiteral("resume"),
        QStringLiteral("With --start: go on where the show was when Lantora last ended, "
                       "with the program that still runs from then."));
    const QCommandLineOption json(
        QStringLiteral("json"),
        QStringLiteral("With --status: print the status as one line of JSON, as the fleet's "
                       "broker gets it."));
    const QCommandLineOption watch(
        QStringLiteral("watch"),
        QStringLiteral("Start Lantora with its show and keep it running: start it again, "
                       "with --start --resume, should it end without a quit or stop "
                       "answering."));
    const QCommandLineOption session(
        QStringLiteral("session"),
        QStringLiteral("Windows: send the command to the Lantora of this logon session "
                       "(the same user's) instead of this session's or the console's."),
        QStringLiteral("number"));
    parser.addOptions({start, stop, skip, quit, status, autostart, resume, json, watch, session});
    // Answered here, never by the parser's own process(), which on Windows
    // shows them in a box: a mistake in a script must not wait for OK.
    if (!parser.parse(app.arguments()))
        refuse(parser.errorText());
    if (parser.isSet(help) || parser.isSet(QStringLiteral("help-all")))
        answerAndEnd(stdout, parser.helpText(), EXIT_SUCCESS);
    if (parser.isSet(version))
        answerAndEnd(stdout,
                     QCoreApplication::applicationName() + QLatin1Char(' ') +
                         QCoreApplication::applicationVersion() + QLatin1Char('\n'),
                     EXIT_SUCCESS);

    // A bare word is refused, so a command typed without its dashes never quietly becomes Open.
    if (!parser.positionalArguments().isEmpty())
        refuse(QStringLiteral("Unknown argument '%1'.").arg(parser.positionalArguments().first()));
    // --resume, --json and --session are not in this list: they modify a command and do not count
    // towards the one-command limit.
    const std::pair<const QCommandLineOption *, CommandLine::Action> commands[] = {
        {&start, CommandLine::Action::Start},   {&stop, CommandLine::Action::Stop},
        {&skip, CommandLine::Action::Skip},     {&quit, CommandLine::Action::Quit},
        {&status, CommandLine::Action::Status}, {&autostart, CommandLine::Action::Autostart},
        {&watch, CommandLine::Action::Watch},
    };
    CommandLine commandLine;
    int given = 0;
    for (const auto &[option, action] : commands) {
        if (parser.isSet(*option)) {
            commandLine.action = action;
            ++given;
        }
    }
    // For example, --start --stop gives given = 2 and is refused, while --start --resume gives 1
    // and passes.
    if (given > 1)
        refuse(QStringLiteral("One command at a time."));
    commandLine.resume = parser.isSet(resume);
    // Checked after the loop, because the action must be known first; --resume alone leaves the
    // action Open and is refused.
    if (commandLine.resume && commandLine.action != CommandLine::Action::Start)
        refuse(QStringLiteral("--resume goes with --start."));
    commandLine.json = parser.isSet(json);
    if (commandLine.json && commandLine.action != CommandLine::Action::Status)
        refuse(QStringLiteral("--json goes with --status."));
    if (parser.isSet(session)) {
        bool number = false;
        // toUInt fails on anything that is not an unsigned number in range, such as "abc" or an
        // empty value, and leaves number false.
        commandLine.session = parser.value(session).toUInt(&number);
        if (!number)
            refuse(QStringLiteral("--session takes a session's number."));
        // These actions start or set up a Lantora of this session rather than address a running
        // one, so a session number is refused with them, including a --session given without any
        // command.
        if (commandLine.action == CommandLine::Action::Open ||
            commandLine.action == CommandLine::Action::Autostart ||
            commandLine.action == CommandLine::Action::Watch)
            refuse(QStringLiteral("--session goes with a command to a running Lantora."));
    }
    // The comparison is exact, so "ON" or "yes" is refused.
    if (commandLine.action == CommandLine::Action::Autostart) {
        const QString value = parser.value(autostart);
        if (value != QLatin1String("on") && value != QLatin1String("off"))
            refuse(QStringLiteral("--autostart takes on or off."));
        commandLine.autostartOn = value == QLatin1String("on");
    }
    return commandLine;
}
