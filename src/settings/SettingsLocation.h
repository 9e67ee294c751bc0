#pragma once

#include <QString>

// Where the settings live: the settings folder and the two files in it.
struct SettingsLocation
{
    QString folder;       // the folder, without a trailing separator
    QString iniFilePath;  // the folder, "/", the program file's name with ".ini" for its extension
    QString listFilePath; // the folder, "/", "$Demo_List.Txt"
};

// Chooses the settings folder, the first that applies:
//  1. "Pelmora/Lantora" in the user's settings folder, if it exists;
//  2. "Pelmora/Lantora" in the settings folder shared by all users, if it exists;
//  3. "config" beside the program, created if missing;
//  4. when "config" cannot be created (the program is installed read-only),
//     "Pelmora/Lantora" in the user's settings folder, created;
//  5. when that cannot be created either, "config" beside the program as it is.
// applicationPath is the program file's folder with a trailing "/"; empty when
// it cannot be named, which leaves 1, 2 and 4.
SettingsLocation chooseSettingsLocation(const QString &applicationPath,
                                        const QString &programFileName);

// The same with the user's and the shared settings folders given (empty: unknown).
SettingsLocation chooseSettingsLocation(const QString &applicationPath,
                                        const QString &programFileName,
                                        const QString &userConfigFolder,
                                        const QString &commonConfigFolder);
