/*
 * Tests the wording of the program's default error box, and checks the real program, started as a
 * separate process, for how it ends and where it keeps its settings. errorBoxText compares
 * defaultErrorBoxText with a table of messages. sessionEndWritesSettings seeds a settings folder
 * in a temporary home and starts the program there. It waits for the program's socket, sends a
 * signal, then checks the exit, the INI and the list file, and that no extra files are left. The
 * last test starts a copy of the program from a folder whose name is not UTF-8.
 */
#include "app/DefaultErrorBox.h"
#include "ProgramProcess.h"
#include "TestFiles.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

class TestApp : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void errorBoxText_data();
    void errorBoxText();
    void sessionEndWritesSettings_data();
    void sessionEndWritesSettings();
    void unnameableFolderKeepsSettingsInUserFolder();
};

// The rows fit one rule: a full stop is added only when the last character sorts above '.', so "/"
// (0x2F) and letters get one, while ")" (0x29), a space and "." do not; an empty message stays
// empty.
void TestApp::errorBoxText_data()
{
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("shown");
    QTest::newRow("letter") << "Access denied"
                            << "Access denied.";
    QTest::newRow("japanese") << "起動できません"
                              << "起動できません.";
    QTest::newRow("closing parenthesis") << "リストのインデックスが範囲を超えています (3)"
                                         << "リストのインデックスが範囲を超えています (3)";
    QTest::newRow("already a dot") << "Done."
                                   << "Done.";
    QTest::newRow("space") << "Trailing "
                           << "Trailing ";
    QTest::newRow("slash sorts above dot") << "/tmp/x/"
                                           << "/tmp/x/.";
    QTest::newRow("empty") << ""
                           << "";
}

void TestApp::errorBoxText()
{
    QFETCH(QString, message);
    QFETCH(QString, shown);
    QCOMPARE(defaultErrorBoxText(message), shown);
}

// Each row gives the signal to send, the list file before start-up, and the bytes expected in that
// file afterwards.
void TestApp::sessionEndWritesSettings_data()
{
    QTest::addColumn<int>("signal");
    QTest::addColumn<QByteArray>("list");
    QTest::addColumn<QByteArray>("listAfter");
    const QByteArray list = "/show/a.exe\n/show/b.mp4\n";
    // A list written back has a UTF-8 byte order mark and CRLF line ends, so the LF file of the
    // first two rows must change.
    const QByteArray written = "\xEF\xBB\xBF/show/a.exe\r\n/show/b.mp4\r\n";
    // Not UTF-8: the start-up stops at its error box, which the signal finds open.
    const QByteArray unreadable = "/show/\xff\xfe broken.exe\r\n";
    QTest::newRow("SIGTERM") << int(SIGTERM) << list << written;
    QTest::newRow("SIGHUP") << int(SIGHUP) << list << written;
    // A list that failed to load is left byte for byte as it was.
    QTest::newRow("SIGTERM after a failed start-up") << int(SIGTERM) << unreadable << unreadable;
}

void TestApp::sessionEndWritesSettings()
{
    QFETCH(int, signal);
    QFETCH(QByteArray, list);
    QFETCH(QByteArray, listAfter);
    QTemporaryDir home;
    // Under config because programEnvironment points XDG_CONFIG_HOME there.
    const QString settings = home.filePath(QStringLiteral("config/Pelmora/Lantora"));
    QVERIFY(QDir().mkpath(settings));
    writeTestFile(settings + QStringLiteral("/lantora.ini"),
                  "[WBCondition]\r\nLoop=1\r\nItemNum=2\r\nPrgPath0=0\r\nPrgPath1=1\r\n");
    writeTestFile(settings + QStringLiteral("/$Demo_List.Txt"), list);
    QProcess program;
    QVERIFY(startProgram(program, programEnvironment(home)));
    // The socket file is the sign that the instance is up.
    QVERIFY(waitForFile(home.filePath(QStringLiteral("Lantora_Mutex.sock"))));
    // home is also TMPDIR; the test expects this file to be gone once the program has ended.
    writeTestFile(home.filePath(QStringLiteral("movie.swf")), "flash");

    ::kill(pid_t(program.processId()), signal);

    // A normal exit with code 0 shows that the program handled the signal instead of being killed
    // by it.
    QVERIFY(program.waitForFinished(10000));
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 0);
    QVERIFY(!QFile::exists(home.filePath(QStringLiteral("movie.swf"))));
    const QByteArray ini = readTestFile(settings + QStringLiteral("/lantora.ini"));
    // The keys seeded before start-up keep their values, and the program adds a [Window] section
    // with its position.
    QVERIFY2(ini.contains("Loop=1\r\nItemNum=2\r\nPrgPath0=0\r\nPrgPath1=1\r\n"), ini.constData());
    QVERIFY2(ini.contains("[Window]\r\nLeft=100\r\nTop=100\r\n"), ini.constData());
    QCOMPARE(readTestFile(settings + QStringLiteral("/$Demo_List.Txt")), listAfter);
    // Exactly the INI and the list: Hidden counts dot-files too, so no other file, hidden or not,
    // may be left.
    QCOMPARE(QDir(settings).entryList(QDir::Files | QDir::Hidden).size(), 2);
}

// Started from a folder whose name is not text, the program still knows where
// its settings are: the same place from every working folder.
void TestApp::unnameableFolderKeepsSettingsInUserFolder()
{
    QTemporaryDir home;
    // The bytes 0xFF and 0xFE cannot occur in UTF-8.
    const QString program = programInFolder(home, "show \xff\xfe");
    QVERIFY(!program.isEmpty());
    QTemporaryDir workingFolder;
    QProcess instance;
    // A separate working folder, checked empty at the end, shows that the settings are not placed
    // relative to it.
    instance.setWorkingDirectory(workingFolder.path());
    instance.setProcessEnvironment(programEnvironment(home));
    instance.start(program);
    QVERIFY(waitForFile(home.filePath(QStringLiteral("Lantora_Mutex.sock"))));
    ::kill(pid_t(instance.processId()), SIGTERM);
    // Up to 20 seconds for the program to end after SIGTERM.
    QVERIFY(instance.waitForFinished(20000));

    QVERIFY(QFile::exists(home.filePath(QStringLiteral("config/Pelmora/Lantora/lantora.ini"))));
    QVERIFY(QDir(workingFolder.path()).isEmpty());
    // The program still starts, but says on standard error that its folder name is not text.
    QVERIFY(instance.readAllStandardError().contains(
        "the program's folder name is not valid text in the file-name encoding"));
}

QTEST_GUILESS_MAIN(TestApp)
#include "tst_app.moc"
