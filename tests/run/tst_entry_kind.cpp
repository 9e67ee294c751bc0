/*
 * Feeds paths of both Windows and Linux form to classifyEntry and compares the EntryKind it
 * returns. Only the last path part counts, and letters compare case-blind in ASCII.
 */
#include "run/EntryKind.h"

#include <QTest>

// Lets the QTest column and QFETCH hold EntryKind values.
Q_DECLARE_METATYPE(EntryKind)

class TestEntryKind : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void classify_data();
    void classify();
};

void TestEntryKind::classify_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<EntryKind>("kind");

    QTest::newRow("Windows program, upper case") << R"(C:\Apps\Viewer.EXE)" << EntryKind::Program;
    QTest::newRow("Linux program") << "/opt/show/demo.exe" << EntryKind::Program;
    // A last extension that merely starts with ".exe" still counts as a program.
    QTest::newRow(".exe1 contains .exe") << "/opt/show/demo.exe1" << EntryKind::Program;
    QTest::newRow(".exelnk contains .exe") << "/opt/show/demo.exelnk" << EntryKind::Program;

    QTest::newRow("shortcut") << "/show/demo.lnk" << EntryKind::Shortcut;
    QTest::newRow("shortcut, mixed case") << R"(C:\Show\Demo.LnK)" << EntryKind::Shortcut;
    // The final ".lnk" decides, even over an earlier ".exe".
    QTest::newRow("shortcut to a program") << "/show/viewer.exe.lnk" << EntryKind::Shortcut;

    QTest::newRow("media file") << R"(C:\Media\clip.mp4)" << EntryKind::Document;
    // Here the last extension is ".bak", so ".exe" earlier does not make it a program.
    QTest::newRow(".exe.bak") << R"(C:\Apps\tool.exe.bak)" << EntryKind::Document;
    QTest::newRow("Windows folder named .exe")
        << R"(C:\Apps\dir.exe\readme)" << EntryKind::Document;
    QTest::newRow("Linux folder named .exe") << "/opt/dir.exe/readme" << EntryKind::Document;
    QTest::newRow("no extension") << "/usr/bin/xeyes" << EntryKind::Document;
    // A shortcut needs ".lnk" exactly: a longer or prefixed extension is a document.
    QTest::newRow(".lnk2 is no shortcut") << "/show/notes.lnk2" << EntryKind::Document;
    QTest::newRow(".xlnk is no shortcut") << "/show/notes.xlnk" << EntryKind::Document;
    QTest::newRow("folder named .lnk") << "/show/x.lnk/readme" << EntryKind::Document;
    // Letter case is told apart in ASCII only: U+212A KELVIN SIGN is no "k".
    QTest::newRow("Kelvin sign") << QStringLiteral("/show/demo.ln\u212A") << EntryKind::Document;
}

void TestEntryKind::classify()
{
    QFETCH(QString, path);
    QFETCH(EntryKind, kind);
    QCOMPARE(classifyEntry(path), kind);
}

QTEST_GUILESS_MAIN(TestEntryKind)
#include "tst_entry_kind.moc"
