#include "platform/TerminationSignal.h"

// A program with windows hears of log-off and shut-down from the session
// manager's end-of-session messages, which Qt turns into its session signals
// and the application's quit; there is no signal of the kind Unix sends.
TerminationSignal::TerminationSignal(QObject *parent) : QObject(parent) {}

TerminationSignal::~TerminationSignal() = default;
