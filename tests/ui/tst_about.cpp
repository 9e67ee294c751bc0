// Mouse input goes through the window system interface, as a real pointer's
// would: moves reach only widgets that track the mouse, leaving a widget sends
// it a Leave, and a second press soon after the first makes a double click.
#define QTEST_QPA_MOUSE_HANDLING

#include "platform/FileVersion.h"
#include "platform/OsInfo.h"
#include "platform/VersionNote.h"
#include "ui/About.h"
#include "ui/OsDescription.h"

#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtEndian>

#include <algorithm>
#include <functional>
#include <QTest>
#include <QUrlQuery>

class TestAbout : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void fileVersion_data();
    void fileVersion();
    void osDescription_data();
    void osDescription();
    void osInfoFromRelease_data();
    void osInfoFromRelease();
    void fixedDialogClosedByEnter();
    void showsVersionAndSystem();
    void mailLinkOnClick();
    void webLinkOnDoubleClickOnly();
    void linkColours_data();
    void linkColours();

private:
    // A copy of this test program (which carries version 1.0.0.1), changed by `change`.
    QString changedCopy(const QString &name, const std::function<void(QByteArray &)> &change);
    QString writeFile(const QString &name, const QByteArray &content);

    QTemporaryDir m_dir;
    QByteArray m_program;
};

namespace {

QString versionText(const FileVersionNumbers &v)
{
    return QStringLiteral("%1.%2.%3.%4").arg(v.major1).arg(v.major2).arg(v.minor1).arg(v.minor2);
}

template <typename T> void put(QByteArray &bytes, qsizetype at, T value)
{
    qToLittleEndian(value, bytes.data() + at);
}

// Where the version note starts in this program's file: its header, then its name.
qsizetype versionNoteAt(const QByteArray &program)
{
    QByteArray header(12, '\0');
    put<quint32>(header, 0, sizeof(LANTORA_VERSION_NOTE_NAME));
    put<quint32>(header, 4, 8);
    put<quint32>(header, 8, LANTORA_VERSION_NOTE_TYPE);
    const QByteArray note = header + QByteArray(LANTORA_VERSION_NOTE_NAME, 8);
    const qsizetype at = program.indexOf(note);
    return at == program.lastIndexOf(note) ? at : -1;
}

QLabel *label(const TAboutBox &box, const char *name)
{
    return box.findChild<QLabel *>(QLatin1String(name));
}

} // namespace

void TestAbout::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QFile self(QCoreApplication::applicationFilePath());
    QVERIFY(self.open(QIODevice::ReadOnly));
    m_program = self.readAll();
    // The changed copies below assume a 64-bit little-endian ELF file.
    QVERIFY(m_program.startsWith("\177ELF\002\001"));
    QVERIFY(versionNoteAt(m_program) > 0);
}

QString TestAbout::writeFile(const QString &name, const QByteArray &content)
{
    const QString path = m_dir.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
        qFatal("cannot write %s", qPrintable(path));
    return path;
}

QString TestAbout::changedCopy(const QString &name, const std::function<void(QByteArray &)> &change)
{
    QByteArray bytes = m_program;
    change(bytes);
    return writeFile(name, bytes);
}

void TestAbout::fileVersion_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("version");

    QTest::newRow("this program") << QCoreApplication::applicationFilePath() << "1.0.0.1";
    QTest::newRow("lantora") << QStringLiteral(LANTORA_BINARY)
                             << QStringLiteral(LANTORA_PROJECT_VERSION);
    QTest::newRow("no section headers, found through the program headers")
        << changedCopy("no-sections",
                       [](QByteArray &elf) {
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
    QTest::newRow("note of another name")
        << changedCopy("renamed", [](QByteArray &elf) { elf[versionNoteAt(elf) + 12] = 'X'; })
        << "0.0.0.0";
    QTest::newRow("note name larger than the file")
        << changedCopy("huge-name",
                       [](QByteArray &elf) { put<quint32>(elf, versionNoteAt(elf), 0xfffffff0); })
        << "0.0.0.0";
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

void TestAbout::fileVersion()
{
    QFETCH(QString, path);
    QFETCH(QString, version);
    QCOMPARE(versionText(readFileVersion(path)), version);
}

void TestAbout::osDescription_data()
{
    QTest::addColumn<OsInfo>("os");
    QTest::addColumn<QString>("text");

    OsInfo os;
    os.ProductName = QStringLiteral("Debian GNU/Linux 12 (bookworm)");
    os.VersionMajor = 6;
    os.VersionMinor = 1;
    os.VersionBuild = 0;
    os.WinVersionBuildStr = QStringLiteral("6.1.0");
    QTest::newRow("unknown system: numbers")
        << os << "Debian GNU/Linux 12 (bookworm)\r\nBuild 6.1.0";

    os = {};
    os.OSVersion = 14;
    os.ProductName = QStringLiteral("Windows Server 2003 R2");
    os.VersionCSDString = os.WinCSDVersionStr = QStringLiteral("Service Pack 2");
    os.WinVersionBuildStr = QStringLiteral("5.2.3790");
    os.WinCSDBuildStr = QStringLiteral("3959");
    os.VersionMajor = 5;
    os.VersionMinor = 2;
    os.VersionBuild = 3790;
    QTest::newRow("before Vista: numbers only") << os << "Windows Server 2003 R2\r\nBuild 5.2.3790";

    os.OSVersion = 15;
    os.ProductName = QStringLiteral("Windows Vista Business");
    os.WinVersionBuildStr = QStringLiteral("6.0.6002");
    os.WinCSDBuildStr = QStringLiteral("18005");
    QTest::newRow("service pack")
        << os << "Windows Vista Business / Service Pack 2\r\nBuild 6.0.6002-18005";

    // The service-pack query decides; the text shown is the other one.
    os.WinCSDVersionStr = QStringLiteral("SP2");
    QTest::newRow("service pack, shown text differs")
        << os << "Windows Vista Business / SP2\r\nBuild 6.0.6002-18005";

    os = {};
    os.OSVersion = 30;
    os.ProductName = QStringLiteral("Windows Server 2022 Standard");
    os.WinCSDVersionStr = QStringLiteral("21H2");
    os.WinVersionBuildStr = QStringLiteral("10.0.20348.2113");
    os.WinCSDBuildStr = QStringLiteral("20348");
    QTest::newRow("release text only")
        << os << "Windows Server 2022 Standard / 21H2\r\nBuild 10.0.20348.2113";

    os.WinCSDVersionStr.clear();
    QTest::newRow("neither") << os << "Windows Server 2022 Standard\r\nBuild 10.0.20348.2113";

    QTest::newRow("all empty, numeric") << OsInfo() << "\r\nBuild 0.0.0";
}

void TestAbout::osDescription()
{
    QFETCH(OsInfo, os);
    QFETCH(QString, text);
    QCOMPARE(::osDescription(os), text);
}

void TestAbout::osInfoFromRelease_data()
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

void TestAbout::osInfoFromRelease()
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

void TestAbout::fixedDialogClosedByEnter()
{
    TAboutBox box;
    box.show();
    QVERIFY(QTest::qWaitForWindowExposed(&box));
    QCOMPARE(box.windowTitle(), QStringLiteral("製品バージョン"));
    QCOMPARE(box.size(), QSize(298, 238));
    QCOMPARE(box.minimumSize(), box.maximumSize());
    QVERIFY(!(box.windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)));
    QVERIFY(box.findChild<QPushButton *>(QStringLiteral("OKButton"))->isDefault());

    QTest::keyClick(&box, Qt::Key_Return);
    QCOMPARE(box.result(), int(QDialog::Accepted));
    QVERIFY(!box.isVisible());
}

void TestAbout::showsVersionAndSystem()
{
    TAboutBox box;
    box.show();
    QCOMPARE(label(box, "Label2")->text(), QStringLiteral("バージョン: 1.0.0.1"));
    const QString system = label(box, "stxWindowsVersion")->text();
    QCOMPARE(system, ::osDescription(currentOsInfo()));
    QCOMPARE(system.count(QStringLiteral("\r\n")), 1);
}

void TestAbout::mailLinkOnClick()
{
    TAboutBox box;
    QList<QUrl> opened;
    box.setUrlOpener([&opened](const QUrl &url) { opened << url; });
    box.show();
    QVERIFY(QTest::qWaitForWindowExposed(&box));
    QLabel *mail = label(box, "Label4");
    QCOMPARE(mail->text(), QStringLiteral("Pelmora"));

    QTest::mouseClick(mail, Qt::LeftButton);
    QCOMPARE(opened.size(), 1);
    const QUrl url = opened.first();
    QVERIFY(url.isValid());
    QCOMPARE(url.scheme(), QStringLiteral("mailto"));
    QCOMPARE(url.path(), QStringLiteral(LANTORA_MAKER_MAIL));
    const QUrlQuery query(url);
    const QList<std::pair<QString, QString>> items{
        {QStringLiteral("subject"), QStringLiteral("問合せ(Tessiro)")},
        {QStringLiteral("body"), QStringLiteral("プログラムの不具合、要望など")}};
    QCOMPARE(query.queryItems(QUrl::FullyDecoded), items);
    // What the desktop receives: plain ASCII, nothing left unencoded.
    const QByteArray sent = url.toEncoded();
    QVERIFY2(std::all_of(sent.begin(), sent.end(), [](char c) { return c > ' ' && c < 127; }),
             sent.constData());

    // A double click opens one mail, not two.
    opened.clear();
    QTest::mouseDClick(mail, Qt::LeftButton);
    QCOMPARE(opened.size(), 1);
}

void TestAbout::webLinkOnDoubleClickOnly()
{
    TAboutBox box;
    QList<QUrl> opened;
    box.setUrlOpener([&opened](const QUrl &url) { opened << url; });
    box.show();
    QVERIFY(QTest::qWaitForWindowExposed(&box));
    QLabel *web = label(box, "Label3");
    QCOMPARE(web->text(), QStringLiteral("URL: " LANTORA_MAKER_URL));

    QTest::mouseClick(web, Qt::LeftButton);
    QVERIFY(opened.isEmpty());
    QTest::mouseDClick(web, Qt::LeftButton);
    QCOMPARE(opened, QList<QUrl>{QUrl(QStringLiteral(LANTORA_MAKER_URL))});
}

void TestAbout::linkColours_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("web address") << "Label3";
    QTest::newRow("maker") << "Label4";
}

void TestAbout::linkColours()
{
    QFETCH(QString, name);
    const auto colour = [&name](const TAboutBox &box) {
        return box.findChild<QLabel *>(name)->palette().color(QPalette::WindowText);
    };
    {
        TAboutBox box;
        box.show();
        QVERIFY(QTest::qWaitForWindowExposed(&box));
        QLabel *link = box.findChild<QLabel *>(name);
        QCOMPARE(colour(box), QColor(Qt::black));
        QTest::mouseMove(link, QPoint(2, 2));
        QTRY_COMPARE(colour(box), QColor(Qt::blue));
        QTest::mouseMove(&box, QPoint(1, 1)); // onto the dialog's edge, off the label
        QTRY_COMPARE(colour(box), QColor(Qt::black));
        QTest::mouseMove(link, QPoint(3, 3));
        QTRY_COMPARE(colour(box), QColor(Qt::blue));
    }
    TAboutBox next;
    next.show();
    QCOMPARE(colour(next), QColor(Qt::black));
}

QTEST_MAIN(TestAbout)
#include "tst_about.moc"
