#include "platform/SystemFolders.h"

#include <QDir>

#include <qt_windows.h>

#include <knownfolders.h>
#include <shlobj.h>

namespace {
// The known folder's path without a trailing separator, or empty when the
// system cannot give it.
QString knownFolder(REFKNOWNFOLDERID id)
{
    wchar_t *path = nullptr;
    const HRESULT result = SHGetKnownFolderPath(id, KF_FLAG_DEFAULT, nullptr, &path);
    // The buffer is ours to free whether or not the call succeeded.
    const QString folder = SUCCEEDED(result) && path ? QString::fromWCharArray(path) : QString();
    CoTaskMemFree(path);
    return folder.isEmpty() ? QString() : QDir::cleanPath(QDir::fromNativeSeparators(folder));
}
} // namespace

QString userConfigFolder()
{
    return knownFolder(FOLDERID_RoamingAppData);
}

QString userStateFolder()
{
    return knownFolder(FOLDERID_LocalAppData);
}

QString commonConfigFolder()
{
    return knownFolder(FOLDERID_ProgramData);
}
