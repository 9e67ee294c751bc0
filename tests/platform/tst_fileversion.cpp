/*
 * Reads version numbers back from ELF files with readFileVersion and compares their dotted text
 * with each data row. initTestCase loads this test program's own bytes into m_program once. The
 * rows then either name real files or write changed copies of those bytes into the temporary
 * folder, patched at fixed ELF header offsets or inside the version note that versionNoteAt finds.
 * A file that cannot be read, is no ELF program, or carries a damaged note is expected to read as
 * 0.0.0.0.
 */
#include "platform/FileVersion.h"
#include "platform/VersionNote.h"
#include "TestFiles.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QtEndian>
#include <QTest>

#include <functional>

class TestFileVersion : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void fileVersion_data();
    void fileVersion();

private:
    QString writeFile(const QString &name, const QByteArray &content);
    // A copy of this test program (which carries version 1.0.0.1), changed by `change`.
    QString changedCopy(const QString &name, const std::function<void(QByteArray &)> &change);

    // Holds every file the rows write; QTemporaryDir removes it together with the test object.
    QTemporaryDir m_dir;
    QByteArray m_program;
};

namespace {

QString versionText(const FileVersionNumbers &v)
{
    return QStringLiteral("%1.%2.%3.%4").arg(v.major1).arg(v.major2).arg(v.minor1).arg(v.minor2);
}

// Overwrites bytes in place, little-endian, starting at offset at; nothing checks that at plus
// sizeof(T) lies inside bytes.
template <typename T> void put(QByteArray &bytes, qsizetype at, T value)
{
    qToLittleEndian(value, bytes.data() + at);
}

// Where the version note starts in this program's file: its header, then its name.
qsizetype versionNoteAt(const QByteArray &program)
{
    // The ELF note header is three 32-bit words: name size, descriptor size (8 here) and type; the
    // name follows it. The function also returns -1 when the pattern occurs more than once, so no
    // change is ever made at an ambiguous place.
    QByteArray header(12, '\0');
    put<quint32>(header, 0, sizeof(LANTORA_VERSION_NOTE_NAME));
    put<quint32>(header, 4, 8);
    put<quint32>(header, 8, LANTORA_VERSION_NOTE_TYPE);
    const QByteArray note = header + QByteArray(LANTORA_VERSION_NOTE_NAME, 8);
    const qsizetype at = program.indexOf(note);
    return at == program.lastIndexOf(note) ? at : -1;
}

} // namespace

void TestFileVersion::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_program = readTestFile(QCoreApplication::applicationFilePath());
    // The changed copies below assume a 64-bit little-endian ELF file.
    QVERIFY(m_program.startsWith("\177ELF\002\001"));
    // A result greater than zero also rules out -1, which stands for a missing or repeated note.
    QVERIFY(versionNoteAt(m_program) > 0);
}

QString TestFileVersion::writeFile(const QString &name, const QByteArray &content)
{
    const QString path = m_dir.filePath(name);
    writeTestFile(path, content);
    return path;
}

QString TestFileVersion::changedCopy(const QString &name,
                                     const std::function<void(QByteArray &)> &change)
{
    QByteArray bytes = m_program;
    change(bytes);
    return writeFile(name, bytes);
}

void TestFileVersion::fileVersion_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("version");

    QTest::newRow("this program") << QCoreApplication::applicationFilePath() << "1.0.0.1";
    QTest::newRow("lantora") << QStringLiteral(LANTORA_BINARY)
                             << QStringLiteral(LANTORA_PROJECT_VERSION);
    QTest::newRow("no section headers, found through the program headers")
        << changedCopy("no-sections",
                       [](QByteArray &elf) {
                           // With these three fields zeroed there is no section header table, so
                           // only the program headers can lead to the note.
                           put<quint64>(elf, 40, 0); // e_shoff
                           put<quint16>(elf, 60, 0); // e_shnum
                           put<quint16>(elf, 62, 0); // e_shstrndx
                       })
        << "1.0.0.1";

    QTest::newRow("program without a version") << "/bin/true"
                                               << "0.0.0.0";
    QTest::newRow("missing file") << m_dir.filePath("missing") << "0.0.0.0";
    QTest::newRow("folder") << m_dir.path() << "0.0.0.0";
    QTest::newRow("empty file") << writeFile("empty", {}) << "0.0.0.0";
    QTest::newRow("text file") << writeFile("text", "PRETTY_NAME=\"not a program\"\n") << "0.0.0.0";
    QTest::newRow("cut inside the ELF header")
        << writeFile("cut40", m_program.first(40)) << "0.0.0.0";
    QTest::newRow("cut after the ELF header")
        << writeFile("cut64", m_program.first(64)) << "0.0.0.0";
    // Byte 12 after the note's start is the first byte of its name, so the note no longer carries
    // the expected name.
    QTest::newRow("note of another name")
        << changedCopy("renamed", [](QByteArray &elf) { elf[versionNoteAt(elf) + 12] = 'X'; })
        << "0.0.0.0";
    // The name-size word at the note's start becomes far larger than the whole file; the expected
    // result is no version rather than a read beyond the end.
    QTest::newRow("note name larger than the file")
        << changedCopy("huge-name",
                       [](QByteArray &elf) { put<quint32>(elf, versionNoteAt(elf), 0xfffffff0); })
        << "0.0.0.0";
    // Offset 4 is the descriptor size, set here to 4 instead of the expected 8.
    QTest::newRow("note version of the wrong size")
        << changedCopy("short-desc",
                       [](QByteArray &elf) { put<quint32>(elf, versionNoteAt(elf) + 4, 4); })
        << "0.0.0.0";
    // e_shoff far beyond the end: the program headers still lead to the note.
    QTest::newRow("section table beyond the end")
        << changedCopy("far-sections",
                       [](QByteArray &elf) { put<quint64>(elf, 40, 0xffffffffffff0000); })
        << "1.0.0.1";
}

void TestFileVersion::fileVersion()
{
    QFETCH(QString, path);
    QFETCH(QString, version);
    // Comparing dotted text rather than the struct lets a failing row print both versions
    // readably.
    QCOMPARE(versionText(readFileVersion(path)), version);
}

QTEST_GUILESS_MAIN(TestFileVersion)
#include "tst_fileversion.moc"
