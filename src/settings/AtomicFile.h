#pragma once

#include "platform/FileCommit.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringList>

#include <utility>

// What identifies a file's bytes: their number and a 64-bit hash of them, taken
// piece by piece as they are written. Not proof against a forger: it tells a
// file that reached the disk whole from one cut off or never written out.
class Fingerprint
{
public:
    void add(QByteArrayView bytes);
    // "<size> <hash in hexadecimal>".
    QByteArray text() const;
    static QByteArray of(QByteArrayView bytes);

private:
    void mix(quint64 word);

    qint64 m_size = 0;
    quint64 m_hash = 0;
    quint64 m_word = 0; // the bytes of a word not yet mixed in
    int m_filled = 0;
};

// A file replaced as a whole: the new content is written to a temporary file
// beside it and synced to the disk (prepare, or write and then a RenameLog's
// note), which then takes the old file's place in one rename (commit). A crash, a kill or a full
// disk leaves either the old or the new file, never a truncated one. An existing file that is not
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
    bool prepare(const ContentSource &content);
    // Writes the temporary file without syncing it: a RenameLog syncs it with
    // its note.
    bool write(const QByteArray &data);
    bool write(const ContentSource &content);
    bool commit();
    // The file replaced (a link's target), and the prepared file that replaces it.
    const QString &path() const { return m_path; }
    const QString &stagedPath() const { return m_staged; }
    // The system's reason after a failure.
    const QString &errorString() const { return m_error; }
    // The folder that holds the file: sync it once the commits into it are done.
    QString folder() const;

private:
    friend class RenameLog;
    bool take(StagedFile staged);
    // The content, taking the fingerprint of its bytes as they go by.
    ContentSource fingerprinted(const ContentSource &content);

    QString m_path;
    QString m_staged;
    QString m_error;
    Fingerprint m_fingerprint; // of the prepared file
};

// A note of the renames that commit several prepared files together, kept on
// the disk while they are under way. Each rename replaces one file whole, but
// a kill or a power cut can still fall between two of them; the next start
// then completes the renames from the note, so the files never part.
class RenameLog
{
public:
    explicit RenameLog(QString path) : m_path(std::move(path)) {}

    // Notes, durably, that each written file is to take its file's place. The
    // files, the note and the note's place in the folder reach the disk
    // together, in about the time of one sync: the note names each file's
    // fingerprint, and its own, so that the next start completes the renames
    // only where every file named reached the disk whole. On failure gives the
    // file that could not be synced its reason (see errorString()), and puts
    // the system's reason in *reason.
    bool note(const QList<AtomicFile *> &files, QString *reason) const;
    // The renames are done: the note goes.
    void remove() const;
    // Completes the renames of a note left behind, for files among `ownFiles`
    // only, each from a prepared file beside it, when each file it names is
    // whole (prepared, or already renamed); then the note goes.
    void completeLeftOver(const QStringList &ownFiles) const;

private:
    QString m_path;
};
