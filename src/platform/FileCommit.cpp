/*
 * Holds the shared steps of staged saving. It wraps a whole byte array as a content source, adds
 * the sync to staging, syncs several files in parallel and removes stale staged files.
 * writeStagedFile(), syncFile() and syncFolder() come from the per-platform files.
 */
#include "platform/FileCommit.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <thread>
#include <vector>

namespace {
ContentSource wholly(const QByteArray &content)
{
    // Captures `content` by reference, so the source must run while that array still exists, as
    // both callers ensure by using it at once.
    return [&content](const ContentWriter &write) { return write(content); };
}
} // namespace

StagedFile stageFile(const QString &target, const QByteArray &content)
{
    return stageFile(target, wholly(content));
}

StagedFile stageFile(const QString &target, const ContentSource &produce)
{
    StagedFile staged = writeStagedFile(target, produce);
    // A file that was written but cannot be synced is removed, so a caller is never handed a path
    // whose content may not be on the disk.
    if (!staged.path.isEmpty() && !syncFile(staged.path, &staged.error)) {
        QFile::remove(staged.path);
        staged.path.clear();
    }
    return staged;
}

StagedFile writeStagedFile(const QString &target, const QByteArray &content)
{
    return writeStagedFile(target, wholly(content));
}

qsizetype syncFilesTogether(const QStringList &paths, QString *error, const QString &folder)
{
    std::vector<QString> errors(paths.size());
    std::vector<char> synced(paths.size(), false);
    // Plain threads: they run one system call and need nothing of Qt's.
    std::vector<std::thread> threads;
    // Path 0 is synced on the calling thread once the others have started, so n paths need n−1
    // extra threads.
    for (qsizetype i = 1; i < paths.size(); ++i)
        threads.emplace_back([&, i] { synced[i] = syncFile(paths.at(i), &errors[i]); });
    if (!folder.isEmpty())
        threads.emplace_back([&folder] { syncFolder(folder); });
    if (!paths.isEmpty())
        synced[0] = syncFile(paths.first(), &errors[0]);
    for (std::thread &thread : threads)
        thread.join();
    // Reports the failure with the lowest position, whichever thread finished first.
    for (qsizetype i = 0; i < paths.size(); ++i) {
        if (!synced[i]) {
            *error = errors[i];
            return i;
        }
    }
    return -1;
}

void removeLeftOverStagedFiles(const QString &target)
{
    const QFileInfo file(target);
    // Files from a save still under way are younger than a minute, so they survive this sweep.
    const QDateTime aMinuteAgo = QDateTime::currentDateTimeUtc().addSecs(-60);
    const QFileInfoList staged = file.dir().entryInfoList(
        {file.fileName() + QLatin1String(StagedFileMark) + QLatin1Char('*')},
        QDir::Files | QDir::Hidden);
    for (const QFileInfo &leftOver : staged) {
        if (leftOver.lastModified() < aMinuteAgo)
            QFile::remove(leftOver.filePath());
    }
}
