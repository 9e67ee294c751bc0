#pragma once

#include <QString>

// The extension of a path: from its last "." to the end, dot included; empty
// when there is no dot or a "/", "\" or ":" stands after it.
QString fileExtension(const QString &path);
