#pragma once

#include "app/ControlProtocol.h"

#include <optional>

class SingleInstance;
struct CommandLine;

// What became of a request to the running instance.
struct Delivery
{
    enum class Outcome
    {
        Answered,   // the running instance answered; reply holds its answer
        NoInstance, // none runs (any more): this process holds the lock now, or no lock can be had
        NotTaken,   // one runs but did not take the request in time: nothing was done
        Unanswered  // it took the request but did not answer in time: it runs it when it can
    };
    Outcome outcome = Outcome::NotTaken;
    QByteArray reply;
};

// Sends the request to the instance that holds the lock, once: it is carried
// out at most once, however slowly the instance answers. An instance that is
// still starting (it takes no request yet), or is closing (it answers so, or
// goes), is waited for a few seconds: until it takes the request, or has gone
// and left the lock.
Delivery deliverRequest(SingleInstance &instance, const ControlRequest &request);

// Carries out the command line where no window is needed: a command for the
// running instance, the login entry, or a start that finds Lantora running.
// Returns the exit code, or nothing when this process is to become the
// running instance.
std::optional<int> runWithoutWindow(const CommandLine &commandLine, SingleInstance &instance);
