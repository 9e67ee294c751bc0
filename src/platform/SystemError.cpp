#include "platform/SystemError.h"

QString readErrorOf(const QString &path)
{
    const int error = readErrorNumber(path);
    return error == 0 ? QString() : systemErrorText(error);
}
