#pragma once

#include <QByteArray>
#include <QString>

// What the About box tells about the operating system. The fields follow the
// Windows version query (RtlGetVersion and the CurrentVersion registry key);
// on Linux OSVersion is 0 (unknown), ProductName is the distribution's pretty
// name, the numbers come from the kernel release and the service-pack fields
// stay empty.
struct OsInfo
{
    int OSVersion = 0;
    QString ProductName;
    QString VersionCSDString;
    QString WinCSDVersionStr;
    QString WinVersionBuildStr; // "major.minor.build", and ".revision" where Windows records one
    QString WinCSDBuildStr;
    int VersionMajor = 0;
    int VersionMinor = 0;
    int VersionBuild = 0;
};

// The values of the running system, read anew on each call.
OsInfo currentOsInfo();

// Linux: the values for an os-release file's text and a kernel release such as
// "6.1.0-28-amd64".
OsInfo osInfoFrom(const QByteArray &osRelease, const QString &kernelRelease);
