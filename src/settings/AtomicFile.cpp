#include "settings/AtomicFile.h"

#include "platform/FileCommit.h"

#include <QFile>
#include <QFileInfo>

namespace {
// The file a settings file stands for: a link's target is replaced, never the link.
QString replacedFile(const QString &path)
{
    const QFileInfo info(path);
    if (!info.isSymLink())
        return path;
    const QString target = info.canonicalFilePath();
    return target.isEmpty() ? info.symLinkTarget() : target;
}
} // namespace

AtomicFile::AtomicFile(const QString &path) : m_path(replacedFile(path)) {}

AtomicFile::~AtomicFile()
{
    if (!m_staged.isEmpty())
        QFile::remove(m_staged);
}

bool AtomicFile::take(StagedFile staged)
{
    m_staged = std::move(staged.path);
    m_error = std::move(staged.error);
    return !m_staged.isEmpty();
}

bool AtomicFile::prepare(const QByteArray &data)
{
    return take(stageFile(m_path, data));
}

bool AtomicFile::prepare(const ContentSource &content)
{
    return take(stageFile(m_path, content));
}

bool AtomicFile::write(const QByteArray &data)
{
    return take(writeStagedFile(m_path, data));
}

bool AtomicFile::write(const ContentSource &content)
{
    return take(writeStagedFile(m_path, content));
}

bool AtomicFile::commit()
{
    if (m_staged.isEmpty() || !renameOver(m_staged, m_path, &m_error))
        return false;
    m_staged.clear();
    return true;
}

QString AtomicFile::folder() const
{
    return QFileInfo(m_path).absolutePath();
}

bool RenameLog::note(const QList<AtomicFile *> &files, QString *reason) const
{
    // Each prepared file, then the file it replaces; NUL after each, as no path holds one.
    QByteArray content;
    for (const AtomicFile *file : files)
        content +=
            QFile::encodeName(file->stagedPath()) + '\0' + QFile::encodeName(file->path()) + '\0';
    AtomicFile log(m_path);
    if (!log.write(content)) {
        *reason = log.errorString();
        return false;
    }
    QStringList staged{log.stagedPath()};
    for (const AtomicFile *file : files)
        staged.append(file->stagedPath());
    const qsizetype failed = syncFilesTogether(staged, reason);
    if (failed >= 0) {
        if (failed > 0)
            files.at(failed - 1)->m_error = *reason;
        return false;
    }
    // The note takes its place once whole on the disk, and before any file it names.
    if (!log.commit()) {
        *reason = log.errorString();
        return false;
    }
    syncFolder(log.folder());
    return true;
}

void RenameLog::remove() const
{
    QFile::remove(m_path);
}

void RenameLog::completeLeftOver(const QStringList &ownFiles) const
{
    QFile log(m_path);
    if (!log.open(QIODevice::ReadOnly))
        return;
    const QList<QByteArray> paths = log.readAll().split('\0');
    log.close(); // Windows removes no file that is open.
    for (qsizetype i = 0; i + 1 < paths.size(); i += 2) {
        const QString staged = QFile::decodeName(paths.at(i));
        const QString target = QFile::decodeName(paths.at(i + 1));
        // Never more than a prepared file of ours replacing one of our files.
        const bool ours = ownFiles.contains(target) &&
                          staged.startsWith(target + QLatin1Char('.')) &&
                          staged.indexOf(QLatin1Char('/'), target.size()) < 0;
        QString error;
        if (ours && QFileInfo::exists(staged) && renameOver(staged, target, &error))
            syncFolder(QFileInfo(target).absolutePath());
    }
    remove();
}
