#pragma once

#include <QByteArray>
#include <QString>

// A file replaced as a whole: the new content is written to a temporary file
// beside it and synced to the disk (prepare), which then takes the old file's
// place in one rename (commit). A crash, a kill or a full disk leaves either
// the old or the new file, never a truncated one. An existing file that is not
// writable is refused; a symbolic link has its target replaced. Until
// committed, the old file stays as it was and the temporary file goes with the
// object.
class AtomicFile
{
public:
    explicit AtomicFile(const QString &path);
    ~AtomicFile();
    AtomicFile(const AtomicFile &) = delete;
    AtomicFile &operator=(const AtomicFile &) = delete;

    bool prepare(const QByteArray &data);
    bool commit();
    // The system's reason after a failure.
    const QString &errorString() const { return m_error; }
    // The folder that holds the file: sync it once the commits into it are done.
    QString folder() const;

private:
    QString m_path;
    QString m_staged;
    QString m_error;
};

// Prepares and commits at once, then syncs the folder. On failure puts the
// system's reason in *reason.
bool writeFileAtomically(const QString &path, const QByteArray &data, QString *reason);
