#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <functional>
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
    // The same, handed to write() piece by piece; false once write() fails.
    bool writeContent(const std::function<bool(QByteArrayView)> &write) const;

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
    // The integers under `prefix`0, `prefix`1, ... up to count keys, each as
    // readInteger() reads it, in one walk through the section: the keys a list
    // keeps for each of its entries.
    QList<int> readIntegers(const QString &section, QStringView prefix, qsizetype count,
                            int defaultValue) const;
    // Whether the section holds any of `prefix`0 ... `prefix`(count - 1).
    bool containsAny(const QString &section, QStringView prefix, qsizetype count) const;

    void writeString(const QString &section, const QString &key, const QString &value);
    // Signed decimal.
    void writeInteger(const QString &section, const QString &key, int value);
    // "1" or "0".
    void writeBool(const QString &section, const QString &key, bool value);
    // Writes `prefix`0, `prefix`1, ... with the values in order, as writeString
    // would one by one, in one walk through the section.
    void writeNumbered(const QString &section, QStringView prefix, const QStringList &values);

private:
    // Where a line's characters (or bytes) lie in the profile's store. 32 bits
    // each: a settings file is far below 4 GiB, and a long list keeps a line for
    // each entry.
    struct Span
    {
        quint32 start = 0;
        quint32 size = 0;
    };

    struct Line
    {
        Span text;
        // In a file whose lines keep their bytes, the bytes the line is written as.
        Span bytes;
    };

    struct Section
    {
        // The "[name]" line first, except in the lines before any section.
        QList<Line> lines;
        // The places of the lines whose key does not end in a digit, in order: a
        // look-up goes through these. A list's keys ("Name0", "Name1", ...) are
        // found by a walk through the lines, so that a long list costs no index.
        QList<qsizetype> namedKeys;
    };

    // Whether the lines are written as the bytes they were read as.
    bool keepsBytes() const;
    QStringView text(const Line &line) const;
    // The key of a "key=value" line, without the spaces around it; nothing for
    // any other line.
    static std::optional<QStringView> keyOf(QStringView line);
    static bool isListKey(QStringView key);
    // The first section of that name; nothing when there is none.
    const Section *findSection(QStringView name) const;
    // The first section of that name, added at the end of the file when there is none.
    Section &sectionToWrite(const QString &name);
    // The place of the key's first line in the section; -1 when there is none.
    qsizetype findKey(const Section &section, QStringView key) const;
    // Calls found(position, place) for the first line of each key `prefix`0 ...
    // `prefix`(count - 1) in the section, in the order of the lines.
    template <typename Found>
    void forEachNumbered(const Section &section, QStringView prefix, qsizetype count,
                         Found found) const;
    // Gives the line at `place` the value, keeping its key's spelling, unless
    // it holds that value already.
    void replaceValue(Section &section, qsizetype place, QStringView value);
    // Adds the line after the section's last line that holds something, so
    // that blank lines before the next section stay where they are.
    void appendToSection(Section &section, const QString &text);
    // Adds a line read from the file to the end of the profile.
    void appendLine(Line line);
    // Stores the line's text (and bytes, where the file keeps them). A line the
    // code page cannot hold turns the file into UTF-16.
    Line storeLine(QStringView text);
    // Lines replaced leave their old characters in the store; once they are
    // more than half of it, the store is written afresh.
    void dropReplacedLines();
    // The value of a "key=value" line as read: without its quotes, cut to the
    // longest text read.
    static QStringView valueOf(QStringView line);
    std::optional<QStringView> findValue(const QString &section, const QString &key) const;

    Encoding m_encoding = Encoding::Utf8;
    // Every line's characters, one after the other; a line written anew goes at
    // the end. m_bytes likewise for the bytes of a file whose lines keep them.
    QString m_text;
    QByteArray m_bytes;
    qsizetype m_replaced = 0; // characters of replaced lines still in m_text
    // A file in no known encoding that began with the UTF-8 mark keeps it.
    bool m_bytesMarked = false;
    // m_sections[0] holds the lines before the first section.
    QList<Section> m_sections;
};
