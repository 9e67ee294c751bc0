#include "ui/OsDescription.h"

namespace {
// Windows Vista in the Windows version enumeration: from it on the version texts
// are shown, before it the three numbers.
constexpr int FirstTextVersion = 15;
} // namespace

QString osDescription(const OsInfo &os)
{
    // The second line; CR LF, which a label shows as one line break.
    const QString build = QStringLiteral("\r\nBuild ");
    if (os.OSVersion < FirstTextVersion)
        return os.ProductName + build + QString::number(os.VersionMajor) + QLatin1Char('.') +
               QString::number(os.VersionMinor) + QLatin1Char('.') +
               QString::number(os.VersionBuild);
    // The service-pack query decides, but the text shown is the service-pack or release text.
    if (!os.VersionCSDString.isEmpty())
        return os.ProductName + QStringLiteral(" / ") + os.WinCSDVersionStr + build +
               os.WinVersionBuildStr + QLatin1Char('-') + os.WinCSDBuildStr;
    if (!os.WinCSDVersionStr.isEmpty())
        return os.ProductName + QStringLiteral(" / ") + os.WinCSDVersionStr + build +
               os.WinVersionBuildStr;
    return os.ProductName + build + os.WinVersionBuildStr;
}
