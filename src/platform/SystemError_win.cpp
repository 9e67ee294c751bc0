#include "platform/SystemError.h"

#include <QDir>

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
    // The system's own error, not QFile's: that one speaks the language in use.
    const HANDLE file =
        CreateFileW(reinterpret_cast<const wchar_t *>(QDir::toNativeSeparators(path).utf16()),
                    GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return systemErrorText(int(GetLastError()));
    char byte;
    DWORD read = 0;
    const bool readable = ReadFile(file, &byte, 1, &read, nullptr);
    const DWORD error = GetLastError();
    CloseHandle(file);
    return readable ? QString() : systemErrorText(int(error));
}
