#pragma once

#include <QByteArray>
#include <QString>

// The text osDescription() gives for an os-release file's text and a kernel
// release such as "6.1.0-28-amd64": the distribution's pretty name, then
// "Build " and the first three numbers of the release ("6.1.0"; 0 for each
// number the release lacks).
QString osDescriptionOf(const QByteArray &osRelease, const QString &kernelRelease);
