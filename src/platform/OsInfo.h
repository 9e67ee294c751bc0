#pragma once

#include <QString>

// What the About box tells about the running operating system, read anew on
// each call: two lines with CR LF between them, the system's name first, then
// "Build " and its version numbers. Each system words it its own way (see
// OsInfo_linux.h and OsInfo_win.h).
QString osDescription();
