#include "platform/SystemError.h"

#include <QFile>

#include <windows.h>

QString systemErrorText(int error)
{
    // English whatever the system's language, as on the other systems.
    wchar_t *text = nullptr;
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, DWORD(error), MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US),
        reinterpret_cast<wchar_t *>(&text), 0, nullptr);
    if (length == 0)
        return qt_error_string(error);
    QString message = QString::fromWCharArray(text, int(length)).trimmed();
    LocalFree(text);
    // Windows ends its sentences with a full stop; the error texts add none.
    if (message.endsWith(QLatin1Char('.')))
        message.chop(1);
    return message;
}

QString readErrorOf(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return file.errorString();
    char byte;
    return file.read(&byte, 1) < 0 ? file.errorString() : QString();
}
