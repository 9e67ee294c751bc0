/*
 * Checks that systemErrorText gives the C library's English message for an error number, while
 * shownErrorText gives the Japanese found in the system's libc catalogue. A number with no
 * Japanese falls back to the same English. MessageCatalog is also checked to give an empty
 * translation when reading a catalogue cut short. Cases that need the Japanese catalogue skip when
 * it is not installed.
 */
#include "platform/MessageCatalog.h"
#include "platform/SystemError.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>

namespace {
// Where Debian's libc-l10n puts the C library's Japanese messages.
const QString JapaneseLibc = QStringLiteral("/usr/share/locale/ja/LC_MESSAGES/libc.mo");
} // namespace

class TestSystemError : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void boxesGiveTheSystemsJapanese_data();
    void boxesGiveTheSystemsJapanese();
    void reasonWithoutJapaneseStaysEnglish();
    void catalogueCutShortGivesNothing();
};

void TestSystemError::boxesGiveTheSystemsJapanese_data()
{
    QTest::addColumn<int>("error");
    QTest::addColumn<QString>("english");
    QTest::addColumn<QString>("japanese");
    QTest::newRow("no such file") << ENOENT << "No such file or directory"
                                  << "そのようなファイルやディレクトリはありません";
    QTest::newRow("permission") << EACCES << "Permission denied"
                                << "許可がありません";
    QTest::newRow("name too long") << ENAMETOOLONG << "File name too long"
                                   << "ファイル名が長すぎます";
    QTest::newRow("not a program") << ENOEXEC << "Exec format error"
                                   << "実行形式エラー";
}

// Whatever the locale the program runs in (the tests' is C): the log's words
// stay English, the box's are the system's Japanese.
void TestSystemError::boxesGiveTheSystemsJapanese()
{
    QFETCH(int, error);
    QFETCH(QString, english);
    QFETCH(QString, japanese);
    // The English is checked before the skip, so it is still tested on machines without the
    // Japanese catalogue.
    QCOMPARE(systemErrorText(error), english);
    if (!QFile::exists(JapaneseLibc))
        QSKIP("no Japanese messages of the C library here (Debian: libc-l10n)");
    QCOMPARE(shownErrorText(error), japanese);
}

void TestSystemError::reasonWithoutJapaneseStaysEnglish()
{
    // With a number the catalogue has no Japanese for, the box text must equal the log text.
    QCOMPARE(shownErrorText(99999), systemErrorText(99999));
}

void TestSystemError::catalogueCutShortGivesNothing()
{
    QFile real(JapaneseLibc);
    if (!real.open(QIODevice::ReadOnly))
        QSKIP("no Japanese messages of the C library here (Debian: libc-l10n)");
    const QByteArray whole = real.readAll();
    // The full catalogue must give a translation first, so an empty result below can only come
    // from the cut.
    QVERIFY(!MessageCatalog(JapaneseLibc).translation("Permission denied").isEmpty());

    QTemporaryDir dir;
    const QString cut = dir.filePath("cut.mo");
    QFile file(cut);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // Keeps the first half, rounded down: a 1001-byte catalogue keeps 500 bytes.
    file.write(whole.left(whole.size() / 2));
    file.close();
    QCOMPARE(MessageCatalog(cut).translation("Permission denied"), QString());
}

QTEST_GUILESS_MAIN(TestSystemError)
#include "tst_system_error.moc"
