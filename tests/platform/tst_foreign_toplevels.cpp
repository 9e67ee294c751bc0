/*
 * Tests ForeignToplevels::appIdNamesProgram against app_id strings and lists of program names,
 * with one expected yes or no per row. The rows expect a match when the id equals a listed name in
 * any case, when its last dot-separated part does, or when it equals another listed name such as a
 * desktop file's. A longer name, a part other than the last, an empty id or an empty list is
 * expected not to match.
 */
#include "platform/ForeignToplevels_linux.h"

#include <QTest>

// A window tells no process, only its app_id: which names tie it to a launch.
class TestForeignToplevels : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void appIdNamesProgram_data();
    void appIdNamesProgram();
};

void TestForeignToplevels::appIdNamesProgram_data()
{
    QTest::addColumn<QString>("appId");
    QTest::addColumn<QStringList>("programs");
    QTest::addColumn<bool>("names");
    const QStringList terminal{QStringLiteral("foot")};
    QTest::newRow("the program's file name") << "foot" << terminal << true;
    QTest::newRow("in another case") << "Foot" << terminal << true;
    QTest::newRow("a reverse-domain id ending in it")
        << "org.codeberg.dnkl.foot" << terminal << true;
    QTest::newRow("the desktop file launched from")
        << "org.example.Viewer" << QStringList{"viewer-bin", "org.example.Viewer"} << true;
    QTest::newRow("another program") << "footclient" << terminal << false;
    QTest::newRow("a part that is not the last") << "foot.server" << terminal << false;
    QTest::newRow("no app_id") << "" << terminal << false;
    QTest::newRow("no program") << "foot" << QStringList() << false;
}

void TestForeignToplevels::appIdNamesProgram()
{
    QFETCH(QString, appId);
    QFETCH(QStringList, programs);
    QFETCH(bool, names);
    QCOMPARE(ForeignToplevels::appIdNamesProgram(appId, programs), names);
}

QTEST_GUILESS_MAIN(TestForeignToplevels)
#include "tst_foreign_toplevels.moc"
