#pragma once

// Lets this process hold as many open files as the system allows it: the soft
// limit goes up to the hard one (often 1,024 of 524,288). The control socket's
// connections, the launched programs' watches and Qt's own files all count
// against it. Windows has no such limit per process: nothing happens there.
void raiseOpenFileLimit();
