#pragma once

// How a process ended.
struct ProcessExit
{
    enum class Kind
    {
        Exited,    // code: its exit status (on Windows the whole exit code)
        Signalled, // code: the number of the signal that ended it (not on Windows)
        Unknown    // it was no child of ours to reap (on Windows: already gone or
                   // not ours): how it ended is lost
    };
    Kind kind = Kind::Unknown;
    int code = 0;

    friend bool operator==(const ProcessExit &, const ProcessExit &) = default;
};
