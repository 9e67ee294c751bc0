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

// Notes are small; a larger note area is not one of ours.
constexpr quint64 MaxNoteAreaSize = 1 << 20;

struct NoteArea
{
    quint64 offset = 0;
    quint64 size = 0;
    quint64 align = 0;
};

// A place or a size that differs between 32-bit and 64-bit files.
struct ByElfClass
{
    qsizetype in32;
    qsizetype in64;
};

// How the ELF header leads to the entries of one of its two tables, and where
// an entry of that table gives a note area.
struct HeaderTable
{
    ByElfClass tableOffset;  // a word of the ELF header
    ByElfClass entrySize;    // 16 bits of the ELF header
    ByElfClass entryCount;   // 16 bits of the ELF header
    ByElfClass minEntrySize; // the part of an entry that is read
    qsizetype typeAt;        // 32 bits, at the same place in both classes
    quint32 noteType;
    ByElfClass areaOffset; // words of the entry
    ByElfClass areaSize;
    ByElfClass areaAlign;
};

// e_shoff, e_shentsize, e_shnum; sh_type, sh_offset, sh_size, sh_addralign.
constexpr HeaderTable Sections{
    .tableOffset = {32, 40},
    .entrySize = {46, 58},
    .entryCount = {48, 60},
    .minEntrySize = {40, 64},
    .typeAt = 4,
    .noteType = 7, // SHT_NOTE
    .areaOffset = {16, 24},
    .areaSize = {20, 32},
    .areaAlign = {32, 48},
};

// e_phoff, e_phentsize, e_phnum; p_type, p_offset, p_filesz, p_align.
constexpr HeaderTable Segments{
    .tableOffset = {28, 32},
    .entrySize = {42, 54},
    .entryCount = {44, 56},
    .minEntrySize = {32, 56},
    .typeAt = 0,
    .noteType = 4, // PT_NOTE
    .areaOffset = {4, 8},
    .areaSize = {16, 32},
    .areaAlign = {28, 48},
};

class ElfReader
{
public:
    explicit ElfReader(QFile &file) : m_file(file), m_fileSize(quint64(file.size())) {}

    bool readHeader();
    // The note areas that the entries of `table` give.
    std::vector<NoteArea> noteAreas(const HeaderTable &table);
    std::optional<FileVersionNumbers> findVersion(const NoteArea &area);

private:
    std::optional<QByteArray> readAt(quint64 offset, quint64 size);
    // An unsigned field of `width` bytes at `pos` of `bytes`, which holds it.
    quint64 field(const QByteArray &bytes, qsizetype pos, int width) const;
    qsizetype pick(ByElfClass value) const { return m_is64 ? value.in64 : value.in32; }
    // A field whose width is 4 bytes in a 32-bit file and 8 in a 64-bit one.
    quint64 word(const QByteArray &bytes, ByElfClass at) const
    {
        return field(bytes, pick(at), m_is64 ? 8 : 4);
    }
    quint64 half(const QByteArray &bytes, ByElfClass at) const { return field(bytes, pick(at), 2); }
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

std::vector<NoteArea> ElfReader::noteAreas(const HeaderTable &table)
{
    std::vector<NoteArea> areas;
    const auto entries =
        readTable(word(m_header, table.tableOffset), half(m_header, table.entryCount),
                  half(m_header, table.entrySize), pick(table.minEntrySize));
    for (const QByteArray &entry : entries) {
        if (field(entry, table.typeAt, 4) == table.noteType)
            areas.push_back({word(entry, table.areaOffset), word(entry, table.areaSize),
                             word(entry, table.areaAlign)});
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
    for (const HeaderTable &table : {Sections, Segments}) {
        for (const NoteArea &area : elf.noteAreas(table)) {
            if (const auto version = elf.findVersion(area))
                return *version;
        }
    }
    return {};
}
