#include "platform/FileVersion.h"
#include "platform/VersionNote.h"

#include <QFile>
#include <QFileInfo>
#include <QtEndian>

#include <cstring>
#include <optional>
#include <vector>

// The version is an ELF note written by the build. The file is read through its
// section headers and, when those are missing (or hold no such note), through
// its program headers. Every offset and size comes from the file, so each one is
// checked against what the file holds before it is used.
namespace {

constexpr quint32 PtNote = 4;
constexpr quint32 ShtNote = 7;
// Notes are small; a larger note area is not one of ours.
constexpr quint64 MaxNoteAreaSize = 1 << 20;

struct NoteArea
{
    quint64 offset = 0;
    quint64 size = 0;
    quint64 align = 0;
};

class ElfReader
{
public:
    explicit ElfReader(QFile &file) : m_file(file), m_fileSize(quint64(file.size())) {}

    bool readHeader();
    std::vector<NoteArea> noteAreasFromSections();
    std::vector<NoteArea> noteAreasFromSegments();
    std::optional<FileVersionNumbers> findVersion(const NoteArea &area);

private:
    std::optional<QByteArray> readAt(quint64 offset, quint64 size);
    // An unsigned field of `width` bytes at `pos` of `bytes`, which holds it.
    quint64 field(const QByteArray &bytes, qsizetype pos, int width) const;
    // A field whose width is 4 bytes in a 32-bit file and 8 in a 64-bit one.
    quint64 word(const QByteArray &bytes, qsizetype pos32, qsizetype pos64) const
    {
        return m_is64 ? field(bytes, pos64, 8) : field(bytes, pos32, 4);
    }
    // The entries of a header table, each read whole, or none when the table
    // does not fit the file or its entries are too small.
    std::vector<QByteArray> readTable(quint64 offset, quint64 count, quint64 entrySize,
                                      quint64 minEntrySize);

    QFile &m_file;
    quint64 m_fileSize;
    bool m_is64 = false;
    bool m_bigEndian = false;
    QByteArray m_header;
};

std::optional<QByteArray> ElfReader::readAt(quint64 offset, quint64 size)
{
    if (offset > m_fileSize || size > m_fileSize - offset)
        return std::nullopt;
    if (!m_file.seek(qint64(offset)))
        return std::nullopt;
    QByteArray bytes = m_file.read(qint64(size));
    if (quint64(bytes.size()) != size)
        return std::nullopt;
    return bytes;
}

quint64 ElfReader::field(const QByteArray &bytes, qsizetype pos, int width) const
{
    const uchar *p = reinterpret_cast<const uchar *>(bytes.constData()) + pos;
    switch (width) {
    case 2:
        return m_bigEndian ? qFromBigEndian<quint16>(p) : qFromLittleEndian<quint16>(p);
    case 4:
        return m_bigEndian ? qFromBigEndian<quint32>(p) : qFromLittleEndian<quint32>(p);
    default:
        return m_bigEndian ? qFromBigEndian<quint64>(p) : qFromLittleEndian<quint64>(p);
    }
}

bool ElfReader::readHeader()
{
    const auto ident = readAt(0, 16);
    if (!ident || !ident->startsWith("\177ELF"))
        return false;
    const char elfClass = ident->at(4);
    const char elfData = ident->at(5);
    if ((elfClass != 1 && elfClass != 2) || (elfData != 1 && elfData != 2))
        return false;
    m_is64 = elfClass == 2;
    m_bigEndian = elfData == 2;
    const auto header = readAt(0, m_is64 ? 64 : 52);
    if (!header)
        return false;
    m_header = *header;
    return true;
}

std::vector<QByteArray> ElfReader::readTable(quint64 offset, quint64 count, quint64 entrySize,
                                             quint64 minEntrySize)
{
    std::vector<QByteArray> entries;
    if (offset == 0 || entrySize < minEntrySize)
        return entries;
    // count and entrySize are 16-bit fields, so the product cannot overflow.
    if (offset > m_fileSize || count * entrySize > m_fileSize - offset)
        return entries;
    for (quint64 i = 0; i < count; ++i) {
        auto entry = readAt(offset + i * entrySize, minEntrySize);
        if (!entry)
            return {};
        entries.push_back(std::move(*entry));
    }
    return entries;
}

std::vector<NoteArea> ElfReader::noteAreasFromSections()
{
    std::vector<NoteArea> areas;
    const quint64 offset = word(m_header, 32, 40);
    const quint64 entrySize = field(m_header, m_is64 ? 58 : 46, 2);
    const quint64 count = field(m_header, m_is64 ? 60 : 48, 2);
    for (const QByteArray &section : readTable(offset, count, entrySize, m_is64 ? 64 : 40)) {
        if (field(section, 4, 4) == ShtNote)
            areas.push_back({word(section, 16, 24), word(section, 20, 32), word(section, 32, 48)});
    }
    return areas;
}

std::vector<NoteArea> ElfReader::noteAreasFromSegments()
{
    std::vector<NoteArea> areas;
    const quint64 offset = word(m_header, 28, 32);
    const quint64 entrySize = field(m_header, m_is64 ? 54 : 42, 2);
    const quint64 count = field(m_header, m_is64 ? 56 : 44, 2);
    for (const QByteArray &segment : readTable(offset, count, entrySize, m_is64 ? 56 : 32)) {
        if (field(segment, 0, 4) == PtNote)
            areas.push_back({word(segment, 4, 8), word(segment, 16, 32), word(segment, 28, 48)});
    }
    return areas;
}

std::optional<FileVersionNumbers> ElfReader::findVersion(const NoteArea &area)
{
    if (area.size > MaxNoteAreaSize)
        return std::nullopt;
    const auto notes = readAt(area.offset, area.size);
    if (!notes)
        return std::nullopt;
    // Entries are padded to 4 bytes, or to 8 in an area aligned to 8.
    const quint64 align = area.align == 8 ? 8 : 4;
    const auto padded = [align](quint64 n) { return (n + align - 1) & ~(align - 1); };
    constexpr quint64 HeaderSize = 12;
    constexpr char Name[] = LANTORA_VERSION_NOTE_NAME;
    const quint64 size = area.size;
    quint64 pos = 0;
    while (size - pos >= HeaderSize) {
        const quint64 nameSize = field(*notes, qsizetype(pos), 4);
        const quint64 descSize = field(*notes, qsizetype(pos + 4), 4);
        const quint64 type = field(*notes, qsizetype(pos + 8), 4);
        const quint64 nameAt = pos + HeaderSize;
        const quint64 descAt = padded(nameAt + nameSize);
        const quint64 end = descAt + descSize;
        if (descAt > size || end > size)
            return std::nullopt;
        if (type == LANTORA_VERSION_NOTE_TYPE && nameSize == sizeof(Name) && descSize == 8 &&
            std::memcmp(notes->constData() + nameAt, Name, sizeof(Name)) == 0) {
            const auto number = [&](int i) {
                return quint16(field(*notes, qsizetype(descAt + 2 * i), 2));
            };
            return FileVersionNumbers{number(0), number(1), number(2), number(3)};
        }
        pos = padded(end);
        if (pos > size)
            return std::nullopt;
    }
    return std::nullopt;
}

} // namespace

FileVersionNumbers readFileVersion(const QString &path)
{
    // Only a regular file: opening a FIFO or a device could block or never end.
    if (!QFileInfo(path).isFile())
        return {};
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    ElfReader elf(file);
    if (!elf.readHeader())
        return {};
    const auto versionIn = [&elf](const std::vector<NoteArea> &areas) {
        for (const NoteArea &area : areas) {
            if (const auto version = elf.findVersion(area))
                return version;
        }
        return std::optional<FileVersionNumbers>();
    };
    if (const auto version = versionIn(elf.noteAreasFromSections()))
        return *version;
    return versionIn(elf.noteAreasFromSegments()).value_or(FileVersionNumbers());
}
