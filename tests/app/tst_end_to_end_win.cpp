#include "TestFiles.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <qt_windows.h>

// The real Windows program: a prepared list in the "config" folder beside it,
// Start pressed in its window, a second start refused, the window closed and
// the settings written back.
class TestEndToEndWindows : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void runsTickedProgramsAndWritesSettingsBack();
};

namespace {
struct WindowSearch
{
    DWORD pid;
    HWND found;
};

// The visible top-level window titled "Lantora" of process `pid`.
HWND mainWindowOf(qint64 pid)
{
    WindowSearch search{DWORD(pid), nullptr};
    EnumWindows(
        [](HWND window, LPARAM data) -> BOOL {
            auto *search = reinterpret_cast<WindowSearch *>(data);
            DWORD owner = 0;
            GetWindowThreadProcessId(window, &owner);
            wchar_t title[64] = {};
            GetWindowTextW(window, title, 64);
            if (owner != search->pid || !IsWindowVisible(window) ||
                QString::fromWCharArray(title) != QLatin1String("Lantora"))
                return TRUE;
            search->found = window;
            return FALSE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// The names of the programs that ran, in the order they wrote their lines.
QStringList programsThatRan(const QString &log)
{
    QStringList names;
    for (const QString &line :
         QString::fromUtf8(readTestFile(log)).split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        names << line.section(QLatin1Char('|'), 0, 0);
    return names;
}

void click(HWND window, int x, int y)
{
    PostMessageW(window, WM_MOUSEMOVE, 0, MAKELPARAM(x, y));
    PostMessageW(window, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y));
    PostMessageW(window, WM_LBUTTONUP, 0, MAKELPARAM(x, y));
}
} // namespace

void TestEndToEndWindows::runsTickedProgramsAndWritesSettingsBack()
{
    for (const char *shared : {"APPDATA", "ProgramData"}) {
        if (QDir(qEnvironmentVariable(shared) + QStringLiteral("/Pelmora/Lantora")).exists())
            QSKIP("a Pelmora\\Lantora settings folder would take the place of config");
    }
    QTemporaryDir home;
    QVERIFY(home.isValid());
    const QString programFolder = home.filePath(QStringLiteral("program"));
    const QString settings = programFolder + QStringLiteral("/config");
    const QString temp = home.filePath(QStringLiteral("temp"));
    QVERIFY(QDir().mkpath(settings) && QDir().mkpath(temp));
    const QString lantora = programFolder + QStringLiteral("/lantora.exe");
    QVERIFY(QFile::copy(QStringLiteral(LANTORA_BINARY), lantora));
    writeTestFile(temp + QStringLiteral("/left over.swf"), "x");

    QStringList programs;
    for (const char *name : {"first", "second", "third"}) {
        programs << QDir::toNativeSeparators(
            home.filePath(QLatin1String(name) + QStringLiteral(".exe")));
        QVERIFY(QFile::copy(QStringLiteral(TEST_CHILD_PROGRAM), programs.last()));
    }
    const QByteArray list =
        "\xEF\xBB\xBF" + programs.join(QStringLiteral("\r\n")).toUtf8() + "\r\n";
    writeTestFile(settings + QStringLiteral("/lantora.ini"),
                  "[WBCondition]\r\nItemNum=3\r\nPrgPath0=1\r\nPrgPath1=0\r\nPrgPath2=1\r\n");
    writeTestFile(settings + QStringLiteral("/$Demo_List.Txt"), list);

    const QString log = home.filePath(QStringLiteral("programs.log"));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("LANTORA_TEST_LOG"), QDir::toNativeSeparators(log));
    env.insert(QStringLiteral("TEMP"), QDir::toNativeSeparators(temp));
    env.insert(QStringLiteral("TMP"), QDir::toNativeSeparators(temp));
    QProcess first;
    first.setProcessEnvironment(env);
    first.start(lantora, {});
    QVERIFY(first.waitForStarted());

    HWND window = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((window = mainWindowOf(first.processId())) != nullptr, 60000);
    // The start-up cleanup has run in the temporary folder.
    QTRY_VERIFY_WITH_TIMEOUT(!QFile::exists(temp + QStringLiteral("/left over.swf")), 20000);

    // A second start finds the first instance and ends without a window.
    QProcess second;
    second.setProcessEnvironment(env);
    second.start(lantora, {});
    QVERIFY(second.waitForFinished(60000));
    QCOMPARE(second.exitCode(), 0);
    QCOMPARE(first.state(), QProcess::Running);

    // The Start button, at the top left of the window.
    click(window, 28, 20);
    QTRY_COMPARE_WITH_TIMEOUT(programsThatRan(log), (QStringList{"first", "third"}), 60000);
    // The run ends one pause after the last program.
    QTest::qWait(3000);
    QCOMPARE(programsThatRan(log), (QStringList{"first", "third"}));

    PostMessageW(window, WM_CLOSE, 0, 0);
    QVERIFY(first.waitForFinished(30000));
    QCOMPARE(first.exitCode(), 0);

    QCOMPARE(readTestFile(settings + QStringLiteral("/$Demo_List.Txt")), list);
    const QByteArray ini = readTestFile(settings + QStringLiteral("/lantora.ini"));
    QVERIFY2(ini.contains("ItemNum=3\r\nPrgPath0=1\r\nPrgPath1=0\r\nPrgPath2=1\r\n"),
             ini.constData());
    QVERIFY2(ini.contains("[Window]\r\nLeft="), ini.constData());
}

QTEST_GUILESS_MAIN(TestEndToEndWindows)
#include "tst_end_to_end_win.moc"
