/*
 * Reads a file's four-part version from its version resource's fixed block, returning an empty
 * result when any step fails.
 */
#include "platform/FileVersion.h"

#include <QDir>

#include <qt_windows.h>

#include <string>

FileVersionNumbers readFileVersion(const QString &path)
{
    // The fixed part of the file's VERSIONINFO resource.
    const std::wstring file = QDir::toNativeSeparators(path).toStdWString();
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(file.c_str(), &ignored);
    if (size == 0)
        return {};
    QByteArray data(qsizetype(size), '\0');
    if (!GetFileVersionInfoW(file.c_str(), 0, size, data.data()))
        return {};
    VS_FIXEDFILEINFO *fixed = nullptr;
    UINT fixedSize = 0;
    // A short block or wrong signature is rejected before any field is read.
    if (!VerQueryValueW(data.constData(), L"\\", reinterpret_cast<void **>(&fixed), &fixedSize) ||
        !fixed || fixedSize < sizeof(VS_FIXEDFILEINFO) || fixed->dwSignature != VS_FFI_SIGNATURE)
        return {};
    // Each DWORD holds two parts, high word first: 0x00020005 gives 2, then 5.
    return {HIWORD(fixed->dwFileVersionMS), LOWORD(fixed->dwFileVersionMS),
            HIWORD(fixed->dwFileVersionLS), LOWORD(fixed->dwFileVersionLS)};
}
