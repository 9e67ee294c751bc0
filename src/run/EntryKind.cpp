#include "run/EntryKind.h"

#include "platform/FileNames.h"

EntryKind classifyEntry(const QString &path)
{
    const QString extension = fileExtension(path);
    // Letter case aside in ASCII only, as shortcuts have always been told apart.
    if (extension.toLatin1().toUpper() == ".LNK")
        return EntryKind::Shortcut;
    if (extension.contains(QLatin1String(".exe"), Qt::CaseInsensitive))
        return EntryKind::Program;
    return EntryKind::Document;
}
