#include "platform/AppError.h"
#include "settings/FileSizeLimit.h"
#include "settings/ListFile.h"
#include "TestFiles.h"

#include <QDir>
#include <QTemporaryDir>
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
    void missingFileIsNoList();
    void fileThatCannotBeOpened();
    void writeFailureKeepsOldFile_data();
    void writeFailureKeepsOldFile();
};

void TestListFile::decode_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("entries");
    QTest::newRow("empty") << QByteArray() << QStringList();
    QTest::newRow("mark only") << QByteArray("\xEF\xBB\xBF") << QStringList();
    QTest::newRow("CR LF") << QByteArray("\xEF\xBB\xBF/a\r\n/b\r\n") << QStringList{"/a", "/b"};
    QTest::newRow("LF, no mark, no break at end")
        << QByteArray("/a\n/b") << QStringList{"/a", "/b"};
    QTest::newRow("lone CR") << QByteArray("/a\r/b\r") << QStringList{"/a", "/b"};
    QTest::newRow("empty lines") << QByteArray("/a\r\n\r\n\n/b\r\n")
                                 << QStringList{"/a", "", "", "/b"};
    QTest::newRow("CR then CR LF") << QByteArray("/a\r\r\n/b") << QStringList{"/a", "", "/b"};
    QTest::newRow("one break") << QByteArray("\r\n") << QStringList{""};
    QTest::newRow("japanese") << QByteArray("\xEF\xBB\xBF/データ/デモ.exe\r\n")
                              << QStringList{"/データ/デモ.exe"};
    QTest::newRow("second mark is text") << QByteArray("\xEF\xBB\xBF\xEF\xBB\xBFx")
                                         << QStringList{QChar(0xFEFF) + QStringLiteral("x")};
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
    QVERIFY(!ListFile::decode(bytes));

    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("$Demo_List.Txt"));
    writeTestFile(path, bytes);
    try {
        ListFile::read(path);
        QFAIL("read");
    } catch (const AppError &error) {
        QCOMPARE(error.message(), QStringLiteral("ファイル %1 は開けません。 Unicode "
                                                 "文字のマッピングがターゲットのマルチバイト "
                                                 "コード ページに存在しません ")
                                      .arg(path));
    }
}

void TestListFile::encode_data()
{
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("empty list") << QStringList() << QByteArray("\xEF\xBB\xBF");
    QTest::newRow("entries") << QStringList{"/a", "", "/データ"}
                             << QByteArray("\xEF\xBB\xBF/a\r\n\r\n/データ\r\n");
    QTest::newRow("one empty entry") << QStringList{""} << QByteArray("\xEF\xBB\xBF\r\n");
}

void TestListFile::encode()
{
    QFETCH(QStringList, entries);
    QFETCH(QByteArray, bytes);
    QCOMPARE(ListFile::encode(entries), bytes);
    QCOMPARE(ListFile::decode(bytes), std::optional<QStringList>(entries));

    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("$Demo_List.Txt"));
    ListFile::write(path, entries);
    QCOMPARE(readTestFile(path), bytes);
    QCOMPARE(ListFile::read(path), std::optional<QStringList>(entries));
}

void TestListFile::missingFileIsNoList()
{
    QTemporaryDir folder;
    QCOMPARE(ListFile::read(folder.filePath(QStringLiteral("none"))), std::nullopt);
    QCOMPARE(ListFile::read(folder.filePath(QStringLiteral("none/none"))), std::nullopt);
}

void TestListFile::fileThatCannotBeOpened()
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("$Demo_List.Txt"));
    QDir().mkdir(path);
    try {
        ListFile::read(path);
        QFAIL("read");
    } catch (const AppError &error) {
        const QString message = error.message();
        QVERIFY2(message.startsWith(QStringLiteral("ファイル %1 は開けません。 ").arg(path)),
                 qPrintable(message));
        // The system's reason follows.
        QVERIFY2(message.size() > path.size() + 15 && message.endsWith(u' '), qPrintable(message));
    }
}

void TestListFile::writeFailureKeepsOldFile_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<QString>("reason");
    QTest::newRow("entry with LF") << QStringLiteral("entry") << QStringList{"/a", "/b\n/c"}
                                   << "項目 1 に改行が含まれています";
    QTest::newRow("entry with CR")
        << QStringLiteral("entry") << QStringList{"/a\r"} << "項目 0 に改行が含まれています";
    QTest::newRow("disk full half-way")
        << QStringLiteral("full") << QStringList(2000, QStringLiteral("/some/program/path.exe"))
        << "File too large";
    QTest::newRow("read-only file")
        << QStringLiteral("read-only") << QStringList{"/a"} << "Permission denied";
}

void TestListFile::writeFailureKeepsOldFile()
{
    QFETCH(QString, kind);
    QFETCH(QStringList, entries);
    QFETCH(QString, reason);
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("$Demo_List.Txt"));
    const QByteArray old("\xEF\xBB\xBF/old\r\n");
    writeTestFile(path, old);
    if (kind == QLatin1String("read-only")) {
        if (runningAsRoot())
            QSKIP("permission bits do not stop root");
        QFile::setPermissions(path, QFile::ReadOwner);
    }
    if (kind == QLatin1String("full") && !FileSizeLimit::IsAvailable)
        QSKIP("this system cannot limit the size of a file");
    try {
        const FileSizeLimit limit(kind == QLatin1String("full") ? 4096 : RLIM_INFINITY);
        ListFile::write(path, entries);
        QFAIL("written");
    } catch (const AppError &error) {
        QCOMPARE(error.message(),
                 QStringLiteral("ファイル \"%1\" を作成できません。\n%1: %2").arg(path, reason));
    }
    QCOMPARE(readTestFile(path), old);
    QCOMPARE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden).size(), 1);
}

QTEST_GUILESS_MAIN(TestListFile)
#include "tst_listfile.moc"
