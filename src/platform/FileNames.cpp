/*
 * Finds a path's extension from its last dot.
 */
#include "platform/FileNames.h"

QString fileExtension(const QString &path)
{
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    if (dot < 0)
        return {};
    for (qsizetype i = dot + 1; i < path.size(); ++i) {
        const QChar c = path.at(i);
        // A separator after the dot puts the dot in a folder name, as in "a.b/c".
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c == QLatin1Char(':'))
            return {};
    }
    return path.mid(dot);
}
