#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>

#include <functional>

// The system's part in replacing a file as a whole: the new content goes to a
// file of its own beside the old one and reaches the disk first; then one
// rename puts it in the old one's place. A crash, a kill or a power cut at any
// moment leaves either the old file or the new one, whole.

// What a staged file's name adds to the name of the file it is to replace,
// before a random part.
inline constexpr char StagedFileMark[] = ".saving-";

// A new file beside the file it is to replace, written in full and synced.
struct StagedFile
{
    QString path;  // empty when it could not be written
    QString error; // the system's reason then
};

// Writes `content` to a new file in the folder of `target`, named after it
// ("<name>.saving-<random>"), with the permissions `target` has (a new target:
// those of any new file), and syncs it to the disk. A target that is a folder,
// or that we may not write, is refused as writing it in place would be. A
// failure leaves nothing behind.
StagedFile stageFile(const QString &target, const QByteArray &content);
// The same without the sync: the caller syncs the file before it takes the
// target's place, as syncFilesTogether() does for several.
StagedFile writeStagedFile(const QString &target, const QByteArray &content);
// Writes what `produce` hands to its writer, piece after piece (the writer says
// whether each piece was written; produce() whether all were): a long file
// needs no copy of itself in memory.
using ContentWriter = std::function<bool(QByteArrayView)>;
using ContentSource = std::function<bool(const ContentWriter &)>;
StagedFile writeStagedFile(const QString &target, const ContentSource &produce);
StagedFile stageFile(const QString &target, const ContentSource &produce);

// Syncs the file's content to the disk. On failure puts the system's reason in *error.
bool syncFile(const QString &path, QString *error);
// Syncs the files to the disk at once, each on a thread of its own, and the
// folder's entries beside them when a folder is given: the disk takes them in
// about the time of one sync. The position of a file that could not be synced,
// with the system's reason in *error (the folder's failure goes unreported, as
// syncFolder()'s does); -1 when all were.
qsizetype syncFilesTogether(const QStringList &paths, QString *error,
                            const QString &folder = QString());

// Removes the staged files of `target` that a kill or a power cut left behind:
// those more than a minute old, so that a save under way elsewhere keeps its own.
void removeLeftOverStagedFiles(const QString &target);

// Puts the staged file in the place of `target` in one step. On failure puts
// the system's reason in *error.
bool renameOver(const QString &staged, const QString &target, QString *error);

// Syncs the folder's own entries to the disk, so that the renames into it
// survive a power cut.
bool syncFolder(const QString &folder);
