#include "platform/OsInfo_win.h"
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

// The release in the About box's count (see WindowsVersion). Only the numbers
// this program can meet on the NT line are told apart.
int releaseNumber(const RTL_OSVERSIONINFOEXW &version)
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

// Windows Vista in the count: from it on the version texts are shown, before
// it the three numbers.
constexpr int Vista = 15;

} // namespace

WindowsVersion currentWindowsVersion()
{
    WindowsVersion info;
    info.productName = registryText(L"ProductName");
    const std::optional<RTL_OSVERSIONINFOEXW> version = systemVersion();
    if (!version)
        return info;
    info.release = releaseNumber(*version);
    info.major = int(version->dwMajorVersion);
    info.minor = int(version->dwMinorVersion);
    info.build = int(version->dwBuildNumber);
    info.servicePack = QString::fromWCharArray(version->szCSDVersion);

    info.releaseText = registryText(L"CSDVersion");
    if (info.releaseText.isEmpty())
        info.releaseText = registryText(L"DisplayVersion");
    if (info.releaseText.isEmpty())
        info.releaseText = registryText(L"ReleaseId");

    info.buildText = QStringLiteral("%1.%2.%3").arg(info.major).arg(info.minor).arg(info.build);
    if (const std::optional<DWORD> revision = registryNumber(L"UBR"))
        info.buildText += QLatin1Char('.') + QString::number(*revision);

    info.servicePackBuild = registryText(L"CSDBuildNumber");
    if (info.servicePackBuild.isEmpty())
        info.servicePackBuild = registryText(L"CurrentBuildNumber");
    return info;
}

QString osDescriptionOf(const WindowsVersion &version)
{
    // The second line; CR LF, which a label shows as one line break.
    const QString build = QStringLiteral("\r\nBuild ");
    if (version.release < Vista)
        return version.productName + build + QString::number(version.major) + QLatin1Char('.') +
               QString::number(version.minor) + QLatin1Char('.') + QString::number(version.build);
    // The version query decides whether there is a service pack, but the text
    // shown is the registry's.
    if (!version.servicePack.isEmpty())
        return version.productName + QStringLiteral(" / ") + version.releaseText + build +
               version.buildText + QLatin1Char('-') + version.servicePackBuild;
    if (!version.releaseText.isEmpty())
        return version.productName + QStringLiteral(" / ") + version.releaseText + build +
               version.buildText;
    return version.productName + build + version.buildText;
}

QString osDescription()
{
    return osDescriptionOf(currentWindowsVersion());
}
