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
        NoAnswer    // one runs but did not answer in time
    };
    Outcome outcome = Outcome::NoAnswer;
    QByteArray reply;
};

// Sends the request to the instance that holds the lock. An instance that is
// still starting, or is closing (it answers so, or no longer answers), is
// waited for a few seconds: until it answers, or has gone and left the lock.
Delivery deliverRequest(SingleInstance &instance, const ControlRequest &request);

// Carries out the command line where no window is needed: a command for the
// running instance, the login entry, or a start that finds Lantora running.
// Returns the exit code, or nothing when this process is to become the
// running instance.
std::optional<int> runWithoutWindow(const CommandLine &commandLine, SingleInstance &instance);
