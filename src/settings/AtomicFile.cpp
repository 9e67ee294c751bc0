#include "settings/AtomicFile.h"

#include "platform/FileCommit.h"

#include <QFile>
#include <QFileInfo>
#include <QtEndian>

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

namespace {
ContentSource whole(const QByteArray &data)
{
    return [&data](const ContentWriter &write) { return write(data); };
}
} // namespace

ContentSource AtomicFile::fingerprinted(const ContentSource &content)
{
    m_fingerprint = {};
    return [this, &content](const ContentWriter &write) {
        return content([this, &write](QByteArrayView piece) {
            m_fingerprint.add(piece);
            return write(piece);
        });
    };
}

bool AtomicFile::prepare(const QByteArray &data)
{
    return prepare(whole(data));
}

bool AtomicFile::prepare(const ContentSource &content)
{
    return take(stageFile(m_path, fingerprinted(content)));
}

bool AtomicFile::write(const QByteArray &data)
{
    return write(whole(data));
}

bool AtomicFile::write(const ContentSource &content)
{
    return take(writeStagedFile(m_path, fingerprinted(content)));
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

void Fingerprint::mix(quint64 word)
{
    m_hash = (m_hash ^ word) * 0x9E3779B97F4A7C15u;
    m_hash ^= m_hash >> 29;
}

void Fingerprint::add(QByteArrayView bytes)
{
    m_size += bytes.size();
    const char *at = bytes.data();
    const char *end = at + bytes.size();
    // Whole words at a time where the bytes before left none part-filled.
    while (at != end && m_filled > 0) {
        m_word |= quint64(uchar(*at++)) << (8 * m_filled);
        if (++m_filled == 8) {
            mix(m_word);
            m_word = 0;
            m_filled = 0;
        }
    }
    for (; end - at >= 8; at += 8)
        mix(qFromLittleEndian<quint64>(at));
    for (; at != end; ++at)
        m_word |= quint64(uchar(*at)) << (8 * m_filled++);
}

QByteArray Fingerprint::text() const
{
    // The bytes of the last word, then the size, spread over all 64 bits.
    quint64 hash = (m_hash ^ m_word) * 0x9E3779B97F4A7C15u;
    hash ^= quint64(m_size);
    hash = (hash ^ (hash >> 30)) * 0xBF58476D1CE4E5B9u;
    hash = (hash ^ (hash >> 27)) * 0x94D049BB133111EBu;
    hash ^= hash >> 31;
    return QByteArray::number(m_size) + ' ' + QByteArray::number(hash, 16);
}

QByteArray Fingerprint::of(QByteArrayView bytes)
{
    Fingerprint fingerprint;
    fingerprint.add(bytes);
    return fingerprint.text();
}

namespace {
// The fingerprint of a file as it is on the disk; empty when it cannot be read.
QByteArray fingerprintOfFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = file.readAll();
    return file.error() == QFileDevice::NoError ? Fingerprint::of(bytes) : QByteArray();
}
} // namespace

bool RenameLog::note(const QList<AtomicFile *> &files, QString *reason) const
{
    // For each file the prepared file, the file it replaces and the prepared
    // file's fingerprint, NUL after each as no path holds one; then the
    // fingerprint of all that. A note cut off, or of prepared files that never
    // reached the disk whole, is thus told from one that may be acted on.
    QByteArray content;
    for (const AtomicFile *file : files)
        content += QFile::encodeName(file->stagedPath()) + '\0' + QFile::encodeName(file->path()) +
                   '\0' + file->m_fingerprint.text() + '\0';
    content += Fingerprint::of(content) + '\0';
    // Written in place: as the note tells itself whole, it needs no rename,
    // and so no sync of the folder between its own sync and the renames it
    // notes. The folder is synced beside the files for the note's entry.
    QFile log(m_path);
    if (!log.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        log.write(content) != content.size() || !log.flush()) {
        *reason = log.errorString();
        log.close();
        remove();
        return false;
    }
    log.close();
    QStringList synced{m_path};
    for (const AtomicFile *file : files)
        synced.append(file->stagedPath());
    const qsizetype failed = syncFilesTogether(synced, reason, QFileInfo(m_path).absolutePath());
    if (failed >= 0) {
        if (failed > 0)
            files.at(failed - 1)->m_error = *reason;
        remove();
        return false;
    }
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
    const QByteArray content = log.readAll();
    log.close(); // Windows removes no file that is open.
    // The note's own fingerprint follows the last of the NULs that end its fields.
    const qsizetype notesEnd =
        content.size() >= 2 ? content.lastIndexOf('\0', content.size() - 2) + 1 : 0;
    const QList<QByteArray> fields = content.first(notesEnd).split('\0');
    const bool whole =
        content.endsWith('\0') && notesEnd < content.size() &&
        content.sliced(notesEnd).chopped(1) == Fingerprint::of(content.first(notesEnd)) &&
        fields.size() % 3 == 1;
    struct Rename
    {
        QString staged;
        QString target;
    };
    QList<Rename> renames;
    for (qsizetype i = 0; whole && i + 2 < fields.size(); i += 3) {
        const QString staged = QFile::decodeName(fields.at(i));
        const QString target = QFile::decodeName(fields.at(i + 1));
        // Never more than a prepared file of ours replacing one of our files.
        const bool ours = ownFiles.contains(target) &&
                          staged.startsWith(target + QLatin1Char('.')) &&
                          staged.indexOf(QLatin1Char('/'), target.size()) < 0;
        if (!ours)
            continue;
        // Prepared and whole, or renamed already; anything else means the
        // renames never began, and the old files stay.
        if (QFileInfo::exists(staged)) {
            if (fingerprintOfFile(staged) != fields.at(i + 2))
                return remove();
            renames.append({staged, target});
        } else if (fingerprintOfFile(target) != fields.at(i + 2)) {
            return remove();
        }
    }
    for (const Rename &rename : renames) {
        QString error;
        if (renameOver(rename.staged, rename.target, &error))
            syncFolder(QFileInfo(rename.target).absolutePath());
    }
    remove();
}
