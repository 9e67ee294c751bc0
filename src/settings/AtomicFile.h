#pragma once

#include <QByteArray>
#include <QSaveFile>
#include <QString>

// A file replaced as a whole: the new content is written to a temporary file
// beside it (prepare), which then takes the old file's place in one rename
// (commit). A crash, a kill or a full disk leaves either the old or the new
// file, never a truncated one. An existing file that is not writable is
// refused. Until committed, the old file stays as it was and the temporary file
// goes with the object.
class AtomicFile
{
public:
    explicit AtomicFile(const QString &path) : m_file(path) {}

    bool prepare(const QByteArray &data);
    bool commit() { return m_file.commit(); }
    // The system's reason after a failure.
    QString errorString() const { return m_file.errorString(); }

private:
    QSaveFile m_file;
};

// Prepares and commits at once. On failure puts the system's reason in *reason.
bool writeFileAtomically(const QString &path, const QByteArray &data, QString *reason);
