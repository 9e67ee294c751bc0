#include "platform/OsInfo.h"

#include <qt_windows.h>

#include <optional>

namespace {
const wchar_t CurrentVersionKey[] = L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion";

QString registryText(const wchar_t *name)
{
    wchar_t value[256] = {};
    DWORD size = sizeof value;
    if (RegGetValueW(HKEY_LOCAL_MACHINE, CurrentVersionKey, name,
                     RRF_RT_REG_SZ | RRF_SUBKEY_WOW6464KEY, nullptr, value, &size) != ERROR_SUCCESS)
        return {};
    return QString::fromWCharArray(value);
}

std::optional<DWORD> registryNumber(const wchar_t *name)
{
    DWORD value = 0;
    DWORD size = sizeof value;
    if (RegGetValueW(HKEY_LOCAL_MACHINE, CurrentVersionKey, name,
                     RRF_RT_REG_DWORD | RRF_SUBKEY_WOW6464KEY, nullptr, &value,
                     &size) != ERROR_SUCCESS)
        return std::nullopt;
    return value;
}

// The version query that tells the truth whatever the program's manifest says.
std::optional<RTL_OSVERSIONINFOEXW> systemVersion()
{
    using RtlGetVersion = LONG(WINAPI *)(RTL_OSVERSIONINFOEXW *);
    const auto query = reinterpret_cast<RtlGetVersion>(
        reinterpret_cast<void *>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "RtlGetVersion")));
    RTL_OSVERSIONINFOEXW version = {};
    version.dwOSVersionInfoSize = sizeof version;
    if (!query || query(&version) != 0)
        return std::nullopt;
    return version;
}

// The Windows versions in the order the About box counts them: 0 unknown, 1 to
// 14 the versions up to Windows Server 2003 R2, 15 Vista, then the later ones
// up to Windows Server 2022 (30). Only the numbers this program can meet on the
// NT line are told apart.
int versionNumber(const RTL_OSVERSIONINFOEXW &version)
{
    const bool workstation = version.wProductType == VER_NT_WORKSTATION;
    const DWORD build = version.dwBuildNumber;
    switch (version.dwMajorVersion) {
    case 5:
        if (version.dwMinorVersion == 0)
            return 10; // 2000
        if (version.dwMinorVersion == 1)
            return 11;                                                     // XP
        return workstation ? 13 : GetSystemMetrics(SM_SERVERR2) ? 14 : 12; // XP x64, 2003 (R2)
    case 6:
        switch (version.dwMinorVersion) {
        case 0:
            return workstation ? 15 : 16; // Vista, Server 2008
        case 1:
            return workstation ? 17 : 18; // 7, Server 2008 R2
        case 2:
            return workstation ? 19 : 21; // 8, Server 2012
        default:
            return workstation ? 22 : 24; // 8.1, Server 2012 R2
        }
    case 10:
        if (workstation)
            return build >= 22000 ? 29 : 25; // 11, 10
        if (build >= 20348)
            return 30;                   // Server 2022
        return build >= 17763 ? 27 : 26; // Server 2019, Server 2016
    default:
        return 0;
    }
}
} // namespace

OsInfo currentOsInfo()
{
    OsInfo info;
    info.ProductName = registryText(L"ProductName");
    const std::optional<RTL_OSVERSIONINFOEXW> version = systemVersion();
    if (!version)
        return info;
    info.OSVersion = versionNumber(*version);
    info.VersionMajor = int(version->dwMajorVersion);
    info.VersionMinor = int(version->dwMinorVersion);
    info.VersionBuild = int(version->dwBuildNumber);
    info.VersionCSDString = QString::fromWCharArray(version->szCSDVersion);

    // The service pack, or else the feature release ("22H2", before that "2009").
    info.WinCSDVersionStr = registryText(L"CSDVersion");
    if (info.WinCSDVersionStr.isEmpty())
        info.WinCSDVersionStr = registryText(L"DisplayVersion");
    if (info.WinCSDVersionStr.isEmpty())
        info.WinCSDVersionStr = registryText(L"ReleaseId");

    info.WinVersionBuildStr = QStringLiteral("%1.%2.%3")
                                  .arg(info.VersionMajor)
                                  .arg(info.VersionMinor)
                                  .arg(info.VersionBuild);
    if (const std::optional<DWORD> revision = registryNumber(L"UBR"))
        info.WinVersionBuildStr += QLatin1Char('.') + QString::number(*revision);

    info.WinCSDBuildStr = registryText(L"CSDBuildNumber");
    if (info.WinCSDBuildStr.isEmpty())
        info.WinCSDBuildStr = registryText(L"CurrentBuildNumber");
    return info;
}
