#pragma once

// While it lives, standard output and standard error go where whoever started
// the program reads them. The Windows program has no console of its own:
// output that the caller redirected (to a file or a pipe) goes there as it is,
// and output that it did not goes to the console of the caller, when it has
// one (a command prompt, a batch file). That console is let go at the end, so
// that closing it does not end a Lantora that goes on running. Elsewhere the
// program's output is already where the caller reads it.
class ParentConsole
{
public:
    ParentConsole();
    ~ParentConsole();
    ParentConsole(const ParentConsole &) = delete;
    ParentConsole &operator=(const ParentConsole &) = delete;

private:
    bool m_attached = false;
};
