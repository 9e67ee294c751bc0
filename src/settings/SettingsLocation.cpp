#include "settings/SettingsLocation.h"

#include "platform/FileNames.h"
#include "platform/SystemFolders.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryFile>

namespace {

// "<configFolder>/Pelmora/Lantora", or empty when the folder is unknown.
QString makerFolder(const QString &configFolder)
{
    if (configFolder.isEmpty())
        return {};
    const QString separator = configFolder.endsWith(u'/') ? QString() : QStringLiteral("/");
    return configFolder + separator + QStringLiteral("Pelmora/Lantora");
}

// Follows links, like opening the folder would.
bool isFolder(const QString &path)
{
    return !path.isEmpty() && QFileInfo(path).isDir();
}

// Tried rather than read from the folder's permissions: on Windows those do
// not show the access lists that keep users out of "C:\\Program Files".
bool acceptsNewFiles(const QString &folder)
{
    QTemporaryFile probe(folder + QStringLiteral("/.lantora-XXXXXX"));
    return probe.open();
}

SettingsLocation locationIn(const QString &folder, const QString &programFileName)
{
    const QString iniName =
        programFileName.chopped(fileExtension(programFileName).size()) + QStringLiteral(".ini");
    return {folder, folder + u'/' + iniName, folder + QStringLiteral("/$Demo_List.Txt")};
}

QString chooseFolder(const QString &applicationPath, const QString &userConfigFolder,
                     const QString &commonConfigFolder)
{
    const QString userFolder = makerFolder(userConfigFolder);
    if (isFolder(userFolder))
        return userFolder;
    const QString commonFolder = makerFolder(commonConfigFolder);
    if (isFolder(commonFolder))
        return commonFolder;
    // The program's own folder cannot be named: the user's folder is the one left.
    if (applicationPath.isEmpty()) {
        QDir().mkpath(userFolder);
        return userFolder;
    }
    const QString besideProgram = applicationPath + QStringLiteral("config");
    if (!isFolder(besideProgram))
        QDir().mkdir(besideProgram);
    if (isFolder(besideProgram) && acceptsNewFiles(besideProgram))
        return besideProgram;
    // Installed where the user cannot write (no folder could be made, or one
    // came with the program read-only): every close would fail there.
    if (!userFolder.isEmpty() && QDir().mkpath(userFolder))
        return userFolder;
    return besideProgram;
}

} // namespace

SettingsLocation chooseSettingsLocation(const QString &applicationPath,
                                        const QString &programFileName)
{
    return chooseSettingsLocation(applicationPath, programFileName, userConfigFolder(),
                                  commonConfigFolder());
}

SettingsLocation chooseSettingsLocation(const QString &applicationPath,
                                        const QString &programFileName,
                                        const QString &userConfigFolder,
                                        const QString &commonConfigFolder)
{
    return locationIn(chooseFolder(applicationPath, userConfigFolder, commonConfigFolder),
                      programFileName);
}
