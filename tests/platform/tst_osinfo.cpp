/*
 * Feeds os-release text and a kernel release string to osDescriptionOf and compares the two-line
 * result: the PRETTY_NAME value, CRLF, then "Build " and three kernel numbers. The rows cover the
 * file's quoting rules: escapes in double quotes, single quotes, surrounding blanks, comments, and
 * keys that only start with PRETTY_NAME. They also check that the last assignment wins and that a
 * kernel string with no usable numbers gives zeros.
 */
#include "platform/OsInfo_linux.h"

#include <QTest>

class TestOsInfo : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void descriptionFromRelease_data();
    void descriptionFromRelease();
};

void TestOsInfo::descriptionFromRelease_data()
{
    QTest::addColumn<QByteArray>("osRelease");
    QTest::addColumn<QString>("kernel");
    QTest::addColumn<QString>("description");

    QTest::newRow("debian") << QByteArray("PRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\n"
                                          "NAME=\"Debian GNU/Linux\"\nVERSION_ID=\"12\"\n")
                            << "6.1.0-28-amd64"
                            << "Debian GNU/Linux 12 (bookworm)\r\nBuild 6.1.0";
    QTest::newRow("escapes in double quotes")
        << QByteArray(R"(PRETTY_NAME="Say \"hi\" \\ \$HOME \n")")
        << "5.15.167.4-microsoft-standard-WSL2"
        << "Say \"hi\" \\ $HOME \\n\r\nBuild 5.15.167";
    QTest::newRow("single quotes, blanks around, last one wins")
        << QByteArray("PRETTY_NAME=\"First\"\n  PRETTY_NAME='Arch \"Linux\"'  \n") << "6.8"
        << "Arch \"Linux\"\r\nBuild 6.8.0";
    QTest::newRow("unquoted, comments and other keys")
        << QByteArray("# PRETTY_NAME=\"Comment\"\nPRETTY_NAME_X=\"Other\"\n\nPRETTY_NAME=Alpine\\ "
                      "Linux # trailing\n")
        << "6.6.31-0-lts"
        << "Alpine Linux\r\nBuild 6.6.31";
    QTest::newRow("utf-8") << QByteArray("PRETTY_NAME=\"Débian 日本語\"\n") << "6.1.0"
                           << "Débian 日本語\r\nBuild 6.1.0";
    QTest::newRow("a name that looks like a placeholder")
        << QByteArray("PRETTY_NAME=\"Linux %1\"\n") << "6.1.0"
        << "Linux %1\r\nBuild 6.1.0";
    // A value whose quote never closes counts as absent, leaving only the build line; an empty
    // kernel string gives 0.0.0.
    QTest::newRow("unterminated quote is no value") << QByteArray("PRETTY_NAME=\"Broken\n") << ""
                                                    << "\r\nBuild 0.0.0";
    QTest::newRow("no file, odd kernel") << QByteArray() << "unknown"
                                         << "\r\nBuild 0.0.0";
}

void TestOsInfo::descriptionFromRelease()
{
    QFETCH(QByteArray, osRelease);
    QFETCH(QString, kernel);
    QFETCH(QString, description);
    QCOMPARE(osDescriptionOf(osRelease, kernel), description);
}

QTEST_GUILESS_MAIN(TestOsInfo)
#include "tst_osinfo.moc"
