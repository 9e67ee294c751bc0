// Mouse input goes through the window system interface, as a real pointer's
// would: moves reach only widgets that track the mouse, leaving a widget sends
// it a Leave, and a second press soon after the first makes a double click.
#define QTEST_QPA_MOUSE_HANDLING

#include "ui/AboutBox.h"

#include <QLabel>
#include <QPushButton>
#include <QSysInfo>
#include <QTest>
#include <QUrlQuery>
#include <QVersionNumber>

#include <algorithm>

class TestAbout : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void fixedDialogClosedByEnter();
    void showsVersionAndSystem();
    void mailLinkOnClick();
    void webLinkOnDoubleClickOnly();
    void linkColours_data();
    void linkColours();
};

namespace {

QLabel *label(const AboutBox &box, const char *name)
{
    return box.findChild<QLabel *>(QLatin1String(name));
}

} // namespace

void TestAbout::fixedDialogClosedByEnter()
{
    AboutBox box;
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
    AboutBox box;
    box.show();
    QCOMPARE(label(box, "Label2")->text(), QStringLiteral("バージョン: 1.0.0.1"));
    // The running system as Qt reads it on its own: the distribution's name
    // from os-release, then the first three numbers of the kernel release.
    const QVersionNumber kernel = QVersionNumber::fromString(QSysInfo::kernelVersion());
    const QString build = QStringLiteral("Build %1.%2.%3")
                              .arg(kernel.majorVersion())
                              .arg(kernel.minorVersion())
                              .arg(kernel.microVersion());
    QCOMPARE(label(box, "stxWindowsVersion")->text(),
             QSysInfo::prettyProductName() + QStringLiteral("\r\n") + build);
}

void TestAbout::mailLinkOnClick()
{
    AboutBox box;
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
    AboutBox box;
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
    const auto colour = [&name](const AboutBox &box) {
        return box.findChild<QLabel *>(name)->palette().color(QPalette::WindowText);
    };
    {
        AboutBox box;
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
    AboutBox next;
    next.show();
    QCOMPARE(colour(next), QColor(Qt::black));
}

QTEST_MAIN(TestAbout)
#include "tst_about.moc"
