#pragma once

// Launched programs must not inherit a socket of ours that a library opened
// without saying so: they would keep the connection open after we have gone.
void keepFromLaunchedPrograms(int fd);
