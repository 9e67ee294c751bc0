#include "platform/FileCommit.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

void removeLeftOverStagedFiles(const QString &target)
{
    const QFileInfo file(target);
    const QDateTime aMinuteAgo = QDateTime::currentDateTimeUtc().addSecs(-60);
    const QFileInfoList staged =
        file.dir().entryInfoList({file.fileName() + QLatin1String(StagedFileMark) + QLatin1Char('*')},
                                 QDir::Files | QDir::Hidden);
    for (const QFileInfo &leftOver : staged) {
        if (leftOver.lastModified() < aMinuteAgo)
            QFile::remove(leftOver.filePath());
    }
}
