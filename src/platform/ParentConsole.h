#pragma once

// Sends standard output and standard error where whoever started the program
// reads them. The Windows program has no console of its own: output that the
// caller redirected (to a file or a pipe) goes there as it is, and output that
// it did not goes to the console of the caller, when it has one (a command
// prompt, a batch file). Elsewhere the program's output is already there.
void useParentConsole();
