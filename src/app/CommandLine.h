#pragma once

#include <QtGlobal>

#include <optional>

class QCoreApplication;

// What the program was asked to do on its command line.
struct CommandLine
{
    enum class Action
    {
        Open,      // no command: start, or bring the running instance forward
        Start,     // --start
        Stop,      // --stop
        Skip,      // --skip
        Quit,      // --quit
        Status,    // --status
        Autostart, // --autostart on|off
        Watch      // --watch: keep Lantora running
    };
    Action action = Action::Open;
    bool autostartOn = false;
    // --start --resume: go on where the show stood when Lantora last ended.
    bool resume = false;
    // --status --json: the status as one line of JSON.
    bool json = false;
    // --session N (Windows): the logon session whose Lantora the command goes to.
    std::optional<quint32> session;
};

// Reads the application's arguments. --help and --version, and arguments that
// make no sense, are answered on the terminal and end the program.
CommandLine readCommandLine(const QCoreApplication &app);
