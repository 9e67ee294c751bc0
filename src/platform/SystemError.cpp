#include "platform/SystemError.h"

QString readErrorOf(const QString &path)
{
    const int error = readErrorNumber(path);
    return error == 0 ? QString() : systemErrorText(error);
}

QString shownReason(const QString &reason)
{
    // The reasons kept on the way up are the system's English texts: the text
    // finds its number again, and the number its shown words. The numbers of
    // the file errors a box can give all lie below this bound.
    constexpr int LastErrorLookedAt = 255;
    for (int error = 1; error <= LastErrorLookedAt; ++error) {
        if (systemErrorText(error) == reason)
            return shownErrorText(error);
    }
    return reason;
}
