#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>

// The content of an INI file, bytes in and bytes out; it touches no file.
// "[section]" lines and "key=value" lines are kept as the file's own lines: a
// write replaces the value of its key in place (a line that holds the value
// already stays as it is), adds a new key at the end of its section and a new
// section at the end of the file, and every other line stays as it was.
// Section and key names match without regard to case; lines end with CR LF.
//
// A new file is UTF-8 without a byte-order mark, except where the system keeps
// its own INI files in its older code page (Windows): there a new file, and
// one of plain ASCII, is written in that code page as below. A file that
// begins with a UTF-16 mark (either byte order) or the UTF-8 one is written
// back the same way, and so is one already in UTF-8. A file that is not UTF-8 keeps the bytes of
// every line not written. It is read in the older code page of the system (Shift-JIS from Japanese
// Windows) when every byte decodes cleanly in it, and then takes written lines
// in that code page too; should a value not fit, the whole file turns into
// UTF-16 with the mark, which holds every character. A file in no known
// encoding takes written lines as UTF-8, and reads each line as UTF-8 where it
// is valid and one byte a character elsewhere; it gets the UTF-8 mark when the
// lines written would leave it readable in the code page, so that it reads the
// same at the next start.
class PrivateProfile
{
public:
    enum class Encoding
    {
        Utf8,
        Utf8WithMark,
        Utf16Le,
        Utf16Be,
        // The system's older code page (see platform/LegacyCodePage.h): lines
        // keep their bytes.
        LegacyCodePage,
        // Neither UTF-8 nor the code page: lines keep their bytes, written
        // lines are UTF-8.
        Bytes
    };

    // Empty: a new file.
    PrivateProfile();
    explicit PrivateProfile(const QByteArray &content);

    // The encoding that content() writes.
    Encoding encoding() const { return m_encoding; }

    // The file's bytes, as read and as to be written.
    void setContent(const QByteArray &bytes);
    QByteArray content() const;

    // The value, up to 2047 characters; one pair of matching single or double
    // quotes around it is dropped. A missing section or key gives defaultValue.
    QString readString(const QString &section, const QString &key,
                       const QString &defaultValue) const;
    // Optional spaces, an optional sign, then decimal digits or hexadecimal
    // digits after "0x", "0X", "$", "x" or "X", and nothing after them. Up to
    // eight hexadecimal digits are taken as the 32 bits of the number
    // (0xFFFFFFFF is -1). Anything else, or a decimal number outside the signed
    // 32-bit range, gives defaultValue.
    int readInteger(const QString &section, const QString &key, int defaultValue) const;
    // An integer; true when not zero.
    bool readBool(const QString &section, const QString &key, bool defaultValue) const;
    // Whether the section holds the key, whatever its value.
    bool contains(const QString &section, const QString &key) const;
    // Whether the section holds a key whose name begins with `prefix`.
    bool containsKeyStartingWith(const QString &section, QStringView prefix) const;

    void writeString(const QString &section, const QString &key, const QString &value);
    // Signed decimal.
    void writeInteger(const QString &section, const QString &key, int value);
    // "1" or "0".
    void writeBool(const QString &section, const QString &key, bool value);
    // Writes `prefix`0, `prefix`1, ... with the values in order, as writeString
    // would one by one: the keys a list keeps for each of its entries.
    void writeNumbered(const QString &section, QStringView prefix, const QStringList &values);

private:
    // A section or key name as the file spells it: a piece of a line, which it
    // shares rather than copies. Names match without regard to case; the
    // case-blind hash is worked out once.
    struct Name
    {
        Name(const QString &holder, QStringView name)
            : holder(holder), text(name), foldedHash(hash(name))
        {}
        explicit Name(const QString &name) : Name(name, name) {}

        QString holder; // keeps the characters of `text`
        QStringView text;
        size_t foldedHash;

        static size_t hash(QStringView text);
        friend bool operator==(const Name &a, const Name &b)
        {
            return a.foldedHash == b.foldedHash &&
                   (a.text == b.text || a.text.compare(b.text, Qt::CaseInsensitive) == 0);
        }
        friend size_t qHash(const Name &name, size_t seed) { return qHash(name.foldedHash, seed); }
    };
    using NameIndex = QHash<Name, qsizetype>;

    struct Line
    {
        QString text;
        // In a file whose lines keep their bytes, the bytes the line is written
        // as (a UTF-8 mark before the first line included); empty otherwise.
        QByteArray bytes;
    };

    struct Section
    {
        // The "[name]" line first, except in the lines before any section.
        QList<Line> lines;
        // Key name → its line; the first one when a key repeats.
        NameIndex keys;
    };

    static void addName(NameIndex &names, const Name &name, qsizetype place);
    // The first section of that name, added at the end of the file when there is none.
    Section &sectionToWrite(const QString &section);
    void writeInto(Section &section, QStringView key, const QString &value);
    static void addLine(Section &section, Line line);
    // Adds a line read from the file to the end of the profile.
    void appendLine(Line line);
    // A line for a write, with its bytes where the file keeps them. A line the
    // code page cannot hold turns the file into UTF-16.
    Line writtenLine(QString text);
    // The value as read: without its quotes, cut to the longest text read.
    std::optional<QStringView> findValue(const QString &section, const QString &key) const;

    Encoding m_encoding = Encoding::Utf8;
    // m_sections[0] holds the lines before the first section.
    QList<Section> m_sections;
    // Section name → the first section of that name.
    NameIndex m_sectionIndex;
};
