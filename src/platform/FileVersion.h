#pragma once

#include <QString>
#include <QtGlobal>

// A file version a.b.c.d as four numbers.
struct FileVersionNumbers
{
    quint16 major1 = 0;
    quint16 major2 = 0;
    quint16 minor1 = 0;
    quint16 minor2 = 0;

    friend bool operator==(const FileVersionNumbers &, const FileVersionNumbers &) = default;
};

// The version that the build recorded in the program file at `path` (an ELF
// note on Linux, the VERSIONINFO resource's file version on Windows); 0.0.0.0
// when the file has none or cannot be read.
FileVersionNumbers readFileVersion(const QString &path);
