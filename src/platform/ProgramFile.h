#pragma once

#include <QString>

#include <optional>

// The running program's own file, as an absolute path. Nothing when the system
// cannot name it in text: on Linux, a folder or file name that is not valid in
// the file-name encoding, which no text could open again.
std::optional<QString> programFilePath();
