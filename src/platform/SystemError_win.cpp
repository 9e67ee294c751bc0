#include "platform/SystemError.h"

#include <QDir>

#include <windows.h>

namespace {
// The system's message for `error` in `language`; empty when it has none there.
QString messageIn(int error, LANGID language)
{
    wchar_t *text = nullptr;
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, DWORD(error), language, reinterpret_cast<wchar_t *>(&text), 0, nullptr);
    if (length == 0)
        return {};
    QString message = QString::fromWCharArray(text, int(length)).trimmed();
    LocalFree(text);
    // Windows ends its sentences with a full stop; the error texts add none.
    if (message.endsWith(QLatin1Char('.')) || message.endsWith(QChar(u'。')))
        message.chop(1);
    return message;
}
} // namespace

QString systemErrorText(int error)
{
    // English whatever the system's language, as on the other systems.
    const QString message = messageIn(error, MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US));
    return message.isEmpty() ? qt_error_string(error) : message;
}

QString shownErrorText(int error)
{
    // Only where Japanese is installed; elsewhere the English.
    const QString message = messageIn(error, MAKELANGID(LANG_JAPANESE, SUBLANG_JAPANESE_JAPAN));
    return message.isEmpty() ? systemErrorText(error) : message;
}

int readErrorNumber(const QString &path)
{
    // The system's own error, not QFile's: that one speaks the language in use.
    const HANDLE file =
        CreateFileW(reinterpret_cast<const wchar_t *>(QDir::toNativeSeparators(path).utf16()),
                    GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return int(GetLastError());
    char byte;
    DWORD read = 0;
    const bool readable = ReadFile(file, &byte, 1, &read, nullptr);
    const DWORD error = GetLastError();
    CloseHandle(file);
    return readable ? 0 : int(error);
}
