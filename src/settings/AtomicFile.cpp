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

bool AtomicFile::prepare(const QByteArray &data)
{
    const StagedFile staged = stageFile(m_path, data);
    m_staged = staged.path;
    m_error = staged.error;
    return !m_staged.isEmpty();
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

bool writeFileAtomically(const QString &path, const QByteArray &data, QString *reason)
{
    AtomicFile file(path);
    if (!file.prepare(data) || !file.commit()) {
        *reason = file.errorString();
        return false;
    }
    syncFolder(file.folder());
    return true;
}
