#include "platform/LegacyCodePage.h"

#include <qt_windows.h>

std::optional<QString> decodeLegacyCodePage(QByteArrayView bytes)
{
    if (bytes.isEmpty())
        return QString();
    // MB_ERR_INVALID_CHARS: a sequence the code page leaves undefined, or one
    // cut off at the end, fails the whole text.
    const int size = MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, bytes.data(),
                                         int(bytes.size()), nullptr, 0);
    if (size <= 0)
        return std::nullopt;
    QString text(size, Qt::Uninitialized);
    MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, bytes.data(), int(bytes.size()),
                        reinterpret_cast<wchar_t *>(text.data()), size);
    return text;
}

std::optional<QByteArray> encodeLegacyCodePage(QStringView text)
{
    if (text.isEmpty())
        return QByteArray();
    const auto *wide = reinterpret_cast<const wchar_t *>(text.utf16());
    // No look-alike for a character the code page lacks (a UTF-8 code page
    // takes no such flag; it holds every character anyway).
    const DWORD flags = GetACP() == CP_UTF8 ? 0 : WC_NO_BEST_FIT_CHARS;
    const int size =
        WideCharToMultiByte(CP_ACP, flags, wide, int(text.size()), nullptr, 0, nullptr, nullptr);
    if (size <= 0)
        return std::nullopt;
    QByteArray bytes(size, Qt::Uninitialized);
    WideCharToMultiByte(CP_ACP, flags, wide, int(text.size()), bytes.data(), size, nullptr,
                        nullptr);
    // A character the code page lacks became its default character: only bytes
    // that read back as the text hold it.
    if (decodeLegacyCodePage(bytes) != text)
        return std::nullopt;
    return bytes;
}

bool systemTextIsLegacyCodePage()
{
    return true;
}
