/*
 * Reads a compiled GNU message catalogue whole into memory and turns it into a lookup from
 * original to translation. CatalogueBytes reads 32-bit words in the byte order that the magic
 * number selects, and turns table entries into strings after bounds checks. The constructor reads
 * the entry count and the two table offsets from the header, then walks both tables in step. Any
 * read past the end of the file leaves the catalogue empty, and so does a header that does not
 * name UTF-8.
 */
#include "platform/MessageCatalog.h"

#include <QFile>
#include <QtEndian>

#include <optional>

namespace {
constexpr quint32 Magic = 0x950412de;
// The catalogue's files are small; anything far larger is not one.
constexpr qint64 MaxFileSize = 16 * 1024 * 1024;

// The catalogue's bytes with the byte order its magic number says.
class CatalogueBytes
{
public:
    explicit CatalogueBytes(QByteArray bytes) : m_bytes(std::move(bytes)) {}

    // The first mismatch switches to swapped order and reads the word again; a file that matches
    // in neither order is refused.
    bool readOrder()
    {
        const std::optional<quint32> magic = word(0);
        if (!magic)
            return false;
        if (*magic != Magic)
            m_swapped = true;
        return word(0) == Magic;
    }

    std::optional<quint32> word(quint32 offset) const
    {
        if (qsizetype(offset) + 4 > m_bytes.size())
            return std::nullopt;
        const quint32 value = qFromLittleEndian<quint32>(m_bytes.constData() + offset);
        return m_swapped ? qbswap(value) : value;
    }

    // The string that entry `index` of the table at `table` describes.
    std::optional<QByteArray> string(quint32 table, quint32 index) const
    {
        // Each entry is 8 bytes, a length and then an offset, summed in 64 bits so that no index
        // can wrap. For example, table 28 and index 2 give the entry at 44.
        const quint64 entry = quint64(table) + quint64(index) * 8;
        if (entry > quint64(m_bytes.size()))
            return std::nullopt;
        const std::optional<quint32> length = word(quint32(entry));
        const std::optional<quint32> offset = word(quint32(entry) + 4);
        if (!length || !offset || quint64(*offset) + *length > quint64(m_bytes.size()))
            return std::nullopt;
        return m_bytes.mid(*offset, *length);
    }

private:
    QByteArray m_bytes;
    bool m_swapped = false;
};
} // namespace

MessageCatalog::MessageCatalog(const QString &moFile)
{
    QFile file(moFile);
    if (!file.open(QIODevice::ReadOnly) || file.size() > MaxFileSize)
        return;
    CatalogueBytes bytes(file.readAll());
    if (!bytes.readOrder())
        return;
    const std::optional<quint32> count = bytes.word(8);
    const std::optional<quint32> originals = bytes.word(12);
    const std::optional<quint32> translations = bytes.word(16);
    if (!count || !originals || !translations)
        return;
    QHash<QByteArray, QString> read;
    bool utf8 = false;
    for (quint32 i = 0; i < *count; ++i) {
        const std::optional<QByteArray> original = bytes.string(*originals, i);
        const std::optional<QByteArray> translation = bytes.string(*translations, i);
        if (!original || !translation)
            return;
        // The empty original carries the header, which names the character set.
        if (original->isEmpty())
            utf8 = translation->contains("charset=UTF-8");
        else
            read.insert(*original, QString::fromUtf8(*translation));
    }
    // Without a header naming UTF-8, or with no header at all, nothing read is kept.
    if (utf8)
        m_translations = std::move(read);
}

QString MessageCatalog::translation(const QByteArray &original) const
{
    return m_translations.value(original);
}
