#include "settings/AtomicFile.h"

bool AtomicFile::prepare(const QByteArray &data)
{
    // Flushed here, so that a full disk shows before anything is committed.
    return m_file.open(QIODevice::WriteOnly) && m_file.write(data) == data.size() && m_file.flush();
}

bool writeFileAtomically(const QString &path, const QByteArray &data, QString *reason)
{
    AtomicFile file(path);
    if (file.prepare(data) && file.commit())
        return true;
    *reason = file.errorString();
    return false;
}
