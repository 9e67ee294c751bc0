#pragma once

#include <QString>

// What Windows tells about itself, as the About box words it: from the version
// query (RtlGetVersion) and the CurrentVersion registry key.
struct WindowsVersion
{
    // The Windows versions in the About box's count: 0 unknown, 10 to 14 the
    // versions from Windows 2000 up to Windows Server 2003 R2, 15 Vista, then
    // the later ones up to Windows Server 2022 (30).
    int release = 0;
    int major = 0;
    int minor = 0;
    int build = 0;
    QString productName;
    // The version query's service-pack text: whether one is installed.
    QString servicePack;
    // The service pack as the registry records it, or else the feature release
    // ("22H2", before that "2009").
    QString releaseText;
    // "major.minor.build", and ".revision" where Windows records one.
    QString buildText;
    // The registry's service-pack build, or else its build number.
    QString servicePackBuild;
};

// The running system's values.
WindowsVersion currentWindowsVersion();

// The text osDescription() gives for these values. Before Vista (and for an
// unknown release): the product name, then "Build " and the three numbers.
// From Vista on: the product name, with " / " and the release text when there
// is one or a service pack is installed; then "Build " and the build text,
// with "-" and the service-pack build after it when a service pack is
// installed.
QString osDescriptionOf(const WindowsVersion &version);
