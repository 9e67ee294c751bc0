#include "platform/StoppedProcess.h"

void letStoppedProcessGoOn(qint64 /*pid: no process is stopped that way here*/) {}
