#include "platform/OsInfo.h"

#include <QTest>

class TestOsInfo : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void osInfoFromRelease_data();
    void osInfoFromRelease();
};

void TestOsInfo::osInfoFromRelease_data()
{
    QTest::addColumn<QByteArray>("osRelease");
    QTest::addColumn<QString>("kernel");
    QTest::addColumn<QString>("productName");
    QTest::addColumn<QList<int>>("numbers");
    QTest::addColumn<QString>("buildText");

    QTest::newRow("debian") << QByteArray("PRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\n"
                                          "NAME=\"Debian GNU/Linux\"\nVERSION_ID=\"12\"\n")
                            << "6.1.0-28-amd64"
                            << "Debian GNU/Linux 12 (bookworm)" << QList<int>{6, 1, 0} << "6.1.0";
    QTest::newRow("escapes in double quotes")
        << QByteArray(R"(PRETTY_NAME="Say \"hi\" \\ \$HOME \n")")
        << "5.15.167.4-microsoft-standard-WSL2"
        << R"(Say "hi" \ $HOME \n)" << QList<int>{5, 15, 167} << "5.15.167";
    QTest::newRow("single quotes, blanks around, last one wins")
        << QByteArray("PRETTY_NAME=\"First\"\n  PRETTY_NAME='Arch \"Linux\"'  \n") << "6.8"
        << "Arch \"Linux\"" << QList<int>{6, 8, 0} << "6.8.0";
    QTest::newRow("unquoted, comments and other keys")
        << QByteArray("# PRETTY_NAME=\"Comment\"\nPRETTY_NAME_X=\"Other\"\n\nPRETTY_NAME=Alpine\\ "
                      "Linux # trailing\n")
        << "6.6.31-0-lts"
        << "Alpine Linux" << QList<int>{6, 6, 31} << "6.6.31";
    QTest::newRow("utf-8") << QByteArray("PRETTY_NAME=\"Débian 日本語\"\n") << "6.1.0"
                           << "Débian 日本語" << QList<int>{6, 1, 0} << "6.1.0";
    QTest::newRow("unterminated quote is no value") << QByteArray("PRETTY_NAME=\"Broken\n") << ""
                                                    << "" << QList<int>{0, 0, 0} << "";
    QTest::newRow("no file, odd kernel") << QByteArray() << "unknown"
                                         << "" << QList<int>{0, 0, 0} << "";
}

void TestOsInfo::osInfoFromRelease()
{
    QFETCH(QByteArray, osRelease);
    QFETCH(QString, kernel);
    QFETCH(QString, productName);
    QFETCH(QList<int>, numbers);
    QFETCH(QString, buildText);

    const OsInfo os = osInfoFrom(osRelease, kernel);
    QCOMPARE(os.ProductName, productName);
    QCOMPARE((QList<int>{os.VersionMajor, os.VersionMinor, os.VersionBuild}), numbers);
    QCOMPARE(os.WinVersionBuildStr, buildText);
    QCOMPARE(os.OSVersion, 0);
    QVERIFY(os.VersionCSDString.isEmpty() && os.WinCSDVersionStr.isEmpty() &&
            os.WinCSDBuildStr.isEmpty());
}

QTEST_GUILESS_MAIN(TestOsInfo)
#include "tst_osinfo.moc"
