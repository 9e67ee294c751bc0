/*
 * Tests ListFile's decoding and encoding of list files. Decoding reads UTF-8 that breaks lines at
 * CR LF, LF or a lone CR, drops a mark that opens the file or a line, and rejects malformed UTF-8.
 * Encoding writes the mark and then each entry followed by CR LF. The encode test also checks that
 * write() hands the same bytes to its callback in pieces, and that decoding them gives the entries
 * back.
 */
#include "settings/ListFile.h"

#include <QTest>

class TestListFile : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void decode_data();
    void decode();
    void invalidUtf8_data();
    void invalidUtf8();
    void encode_data();
    void encode();
};

void TestListFile::decode_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("entries");
    // Empty input decodes to an empty list, not to a failure.
    QTest::newRow("empty") << QByteArray() << QStringList();
    QTest::newRow("mark only") << QByteArray("\xEF\xBB\xBF") << QStringList();
    QTest::newRow("CR LF") << QByteArray("\xEF\xBB\xBF/a\r\n/b\r\n") << QStringList{"/a", "/b"};
    QTest::newRow("LF, no mark, no break at end")
        << QByteArray("/a\n/b") << QStringList{"/a", "/b"};
    QTest::newRow("lone CR") << QByteArray("/a\r/b\r") << QStringList{"/a", "/b"};
    // A break at the very end adds no entry, but each break in between does: two extra breaks give
    // two empty entries.
    QTest::newRow("empty lines") << QByteArray("/a\r\n\r\n\n/b\r\n")
                                 << QStringList{"/a", "", "", "/b"};
    // A CR followed by CR LF counts as two breaks, so one empty entry lies between them.
    QTest::newRow("CR then CR LF") << QByteArray("/a\r\r\n/b") << QStringList{"/a", "", "/b"};
    // A single break gives one empty entry.
    QTest::newRow("one break") << QByteArray("\r\n") << QStringList{""};
    QTest::newRow("japanese") << QByteArray("\xEF\xBB\xBF/データ/デモ.exe\r\n")
                              << QStringList{"/データ/デモ.exe"};
    QTest::newRow("doubled mark") << QByteArray("\xEF\xBB\xBF\xEF\xBB\xBFx") << QStringList{"x"};
    QTest::newRow("two files joined: the second mark goes too")
        << QByteArray("\xEF\xBB\xBF/show/a.exe\r\n\xEF\xBB\xBF/show/b.mp4\r\n")
        << QStringList{"/show/a.exe", "/show/b.mp4"};
    QTest::newRow("a mark inside a line is text")
        << QByteArray("a\xEF\xBB\xBF") << QStringList{QStringLiteral("a") + QChar(0xFEFF)};
    QTest::newRow("spaces kept") << QByteArray(" a \r\n") << QStringList{" a "};
}

void TestListFile::decode()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, entries);
    QCOMPARE(ListFile::decode(bytes), std::optional<QStringList>(entries));
}

void TestListFile::invalidUtf8_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("stray byte") << QByteArray("/a\r\n\xFF\r\n");
    QTest::newRow("Latin-1") << QByteArray("/caf\xE9\r\n");
    QTest::newRow("cut off at the end") << QByteArray("/a\xE3\x83");
    QTest::newRow("overlong") << QByteArray("\xC0\xAF");
    QTest::newRow("surrogate") << QByteArray("\xED\xA0\x80");
    QTest::newRow("beyond U+10FFFF") << QByteArray("\xF4\x90\x80\x80");
}

void TestListFile::invalidUtf8()
{
    QFETCH(QByteArray, bytes);
    // Any malformed byte makes the whole file fail rather than being replaced.
    QVERIFY(!ListFile::decode(bytes));
}

void TestListFile::encode_data()
{
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<QByteArray>("bytes");
    // Even an empty list writes the mark.
    QTest::newRow("empty list") << QStringList() << QByteArray("\xEF\xBB\xBF");
    QTest::newRow("entries") << QStringList{"/a", "", "/データ"}
                             << QByteArray("\xEF\xBB\xBF/a\r\n\r\n/データ\r\n");
    QTest::newRow("one empty entry") << QStringList{""} << QByteArray("\xEF\xBB\xBF\r\n");
    // Written in pieces: an entry longer than a piece, with a character of two
    // UTF-16 units cut apart where a piece ends, and a list larger than many.
    QString longEntry = QStringLiteral("/長い").repeated(6000);
    longEntry.insert(16383, QStringLiteral("\U0001F600"));
    QStringList entries{longEntry};
    for (int i = 0; i < 5000; ++i)
        entries.append(QStringLiteral("/データ/%1.exe").arg(i));
    QTest::newRow("longer than a piece")
        << entries << "\xEF\xBB\xBF" + (entries.join(QStringLiteral("\r\n")) + "\r\n").toUtf8();
}

void TestListFile::encode()
{
    QFETCH(QStringList, entries);
    QFETCH(QByteArray, bytes);
    QCOMPARE(ListFile::encode(entries), bytes);
    QByteArray pieces;
    // Pieces are gathered in order, and returning true lets the writing go on; joined together
    // they must equal what encode() returns.
    QVERIFY(ListFile::write(entries, [&pieces](QByteArrayView piece) {
        pieces.append(piece);
        return true;
    }));
    QCOMPARE(pieces, bytes);
    // Decoding the written bytes must give back the same entries, the empty ones included.
    QCOMPARE(ListFile::decode(bytes), std::optional<QStringList>(entries));
}

QTEST_GUILESS_MAIN(TestListFile)
#include "tst_listfile.moc"
