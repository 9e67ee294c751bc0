#include "platform/ParentConsole.h"

// A process inherits its parent's terminal and redirections.
ParentConsole::ParentConsole() = default;

ParentConsole::~ParentConsole() = default;
