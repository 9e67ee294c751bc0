#pragma once

#include <QStringList>
#include <QStringView>

// Cuts text into lines at CR LF, at a lone CR and at a lone LF. Every line, an
// empty one included, is kept; a break at the very end adds no line, so empty
// text gives no lines.
QStringList splitLines(QStringView text);
