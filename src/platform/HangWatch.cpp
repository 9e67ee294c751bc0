#include "platform/HangWatch.h"

#include <algorithm>

std::chrono::milliseconds HangWatch::lookInterval(std::chrono::milliseconds hungAfter)
{
    // A few looks within the threshold, so a hang is told soon after it is due.
    return std::clamp<std::chrono::milliseconds>(hungAfter / 3, std::chrono::milliseconds(100),
                                                 LongestLookInterval);
}
