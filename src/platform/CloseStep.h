#pragma once

// How far the close of a launch had to go before nothing of it ran any more.
enum class CloseStep
{
    Closed,     // its windows closed when asked
    Terminated, // it ended when told to
    Killed      // it had to be killed
};
