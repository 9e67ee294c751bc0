#include "TestFiles.h"

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <qt_windows.h>

// The real Windows program, in a folder with a Japanese name and a blank as a
// Japanese user unpacks it: a prepared list in the "config" folder beside it,
// Start pressed in its window, a second start refused, the window closed and
// the settings written back; the commands between two of its processes; the
// backdrop beneath its window.
class TestEndToEndWindows : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void runsTickedProgramsAndWritesSettingsBack();
    void commandsBetweenTwoProcesses();
    void backdropStaysBelowTheWindow();
    void addDialogReopensInTheLastFolder();

private:
    // Runs lantora.exe with `arguments` until it ends: its exit code (-1 when
    // it did not end within a minute) and what it printed.
    int command(const QStringList &arguments, QByteArray *output = nullptr);
    // Starts the first instance and waits for its window.
    HWND startProgram(QProcess &first);
    QString settingsFile(const char *name) const
    {
        return m_programFolder + QStringLiteral("/config/") + QLatin1String(name);
    }

    std::unique_ptr<QTemporaryDir> m_home;
    QString m_programFolder;
    QString m_lantora;
    QString m_log; // the lines of the test programs that ran
    QProcessEnvironment m_env;
};

namespace {
// The first visible top-level window of process `pid` whose `text` (as
// `readText` gives it) is `wanted`.
HWND visibleWindowOf(qint64 pid, int(WINAPI *readText)(HWND, LPWSTR, int), QLatin1String wanted)
{
    struct Search
    {
        DWORD pid;
        int(WINAPI *readText)(HWND, LPWSTR, int);
        QLatin1String wanted;
        HWND found;
    } search{DWORD(pid), readText, wanted, nullptr};
    EnumWindows(
        [](HWND window, LPARAM data) -> BOOL {
            auto *search = reinterpret_cast<Search *>(data);
            DWORD owner = 0;
            GetWindowThreadProcessId(window, &owner);
            wchar_t text[64] = {};
            search->readText(window, text, 64);
            if (owner != search->pid || !IsWindowVisible(window) ||
                QString::fromWCharArray(text) != search->wanted)
                return TRUE;
            search->found = window;
            return FALSE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// The visible top-level window titled "Lantora" of process `pid`.
HWND mainWindowOf(qint64 pid)
{
    return visibleWindowOf(pid, GetWindowTextW, QLatin1String("Lantora"));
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

// The value as Windows' own profile functions read it from the file.
QString systemProfileValue(const QString &file, const wchar_t *section, const wchar_t *key)
{
    wchar_t value[1024] = {};
    GetPrivateProfileStringW(section, key, L"", value, 1024,
                             QDir::toNativeSeparators(file).toStdWString().c_str());
    return QString::fromWCharArray(value);
}

void click(HWND window, int x, int y)
{
    PostMessageW(window, WM_MOUSEMOVE, 0, MAKELPARAM(x, y));
    PostMessageW(window, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y));
    PostMessageW(window, WM_LBUTTONUP, 0, MAKELPARAM(x, y));
}
} // namespace

void TestEndToEndWindows::init()
{
    for (const char *shared : {"APPDATA", "ProgramData"}) {
        if (QDir(qEnvironmentVariable(shared) + QStringLiteral("/Pelmora/Lantora")).exists())
            QSKIP("a Pelmora\\Lantora settings folder would take the place of config");
    }
    m_home = std::make_unique<QTemporaryDir>();
    QVERIFY(m_home->isValid());
    m_programFolder = m_home->filePath(QStringLiteral("デモ 用/Lantora"));
    const QString temp = m_home->filePath(QStringLiteral("temp"));
    QVERIFY(QDir().mkpath(m_programFolder) && QDir().mkpath(temp));
    m_lantora = m_programFolder + QStringLiteral("/lantora.exe");
    QVERIFY(QFile::copy(QStringLiteral(LANTORA_BINARY), m_lantora));
    m_log = m_home->filePath(QStringLiteral("programs.log"));
    m_env = QProcessEnvironment::systemEnvironment();
    m_env.insert(QStringLiteral("LANTORA_TEST_LOG"), QDir::toNativeSeparators(m_log));
    m_env.insert(QStringLiteral("TEMP"), QDir::toNativeSeparators(temp));
    m_env.insert(QStringLiteral("TMP"), QDir::toNativeSeparators(temp));
}

void TestEndToEndWindows::cleanup()
{
    // Whatever a failed case left running.
    if (m_home) {
        command({QStringLiteral("--quit")});
        m_home.reset();
    }
}

int TestEndToEndWindows::command(const QStringList &arguments, QByteArray *output)
{
    QProcess process;
    process.setProcessEnvironment(m_env);
    process.start(m_lantora, arguments);
    if (!process.waitForFinished(60000)) {
        process.kill();
        process.waitForFinished();
        return -1;
    }
    if (output)
        *output = process.readAllStandardOutput();
    return process.exitCode();
}

HWND TestEndToEndWindows::startProgram(QProcess &first)
{
    first.setProcessEnvironment(m_env);
    first.start(m_lantora, {});
    if (!first.waitForStarted())
        return nullptr;
    QElapsedTimer waited;
    waited.start();
    HWND window = nullptr;
    while (!(window = mainWindowOf(first.processId())) && waited.elapsed() < 60000)
        QTest::qWait(100);
    return window;
}

void TestEndToEndWindows::runsTickedProgramsAndWritesSettingsBack()
{
    const QString temp = m_home->filePath(QStringLiteral("temp"));
    writeTestFile(temp + QStringLiteral("/left over.swf"), "x");
    QStringList programs;
    QVERIFY(QDir().mkpath(m_home->filePath(QStringLiteral("ショー 1"))));
    for (const char *name : {"first", "second", "third"}) {
        programs << QDir::toNativeSeparators(
            m_home->filePath(QStringLiteral("ショー 1/") + QLatin1String(name) + ".exe"));
        QVERIFY(QFile::copy(QStringLiteral(TEST_CHILD_PROGRAM), programs.last()));
    }
    const QByteArray list =
        "\xEF\xBB\xBF" + programs.join(QStringLiteral("\r\n")).toUtf8() + "\r\n";
    QVERIFY(QDir().mkpath(settingsFile("")));
    writeTestFile(settingsFile("lantora.ini"),
                  "[WBCondition]\r\nItemNum=3\r\nPrgPath0=1\r\nPrgPath1=0\r\nPrgPath2=1\r\n");
    writeTestFile(settingsFile("$Demo_List.Txt"), list);

    QProcess first;
    const HWND window = startProgram(first);
    QVERIFY(window);
    // The start-up cleanup has run in the temporary folder.
    QTRY_VERIFY_WITH_TIMEOUT(!QFile::exists(temp + QStringLiteral("/left over.swf")), 20000);

    // A second start finds the first instance and ends without a window.
    QCOMPARE(command({}), 0);
    QCOMPARE(first.state(), QProcess::Running);

    // The Start button, at the top left of the window.
    click(window, 28, 20);
    QTRY_COMPARE_WITH_TIMEOUT(programsThatRan(m_log), (QStringList{"first", "third"}), 60000);
    // The run ends one pause after the last program.
    QTest::qWait(3000);
    QCOMPARE(programsThatRan(m_log), (QStringList{"first", "third"}));

    PostMessageW(window, WM_CLOSE, 0, 0);
    QVERIFY(first.waitForFinished(30000));
    QCOMPARE(first.exitCode(), 0);

    QCOMPARE(readTestFile(settingsFile("$Demo_List.Txt")), list);
    const QByteArray ini = readTestFile(settingsFile("lantora.ini"));
    QVERIFY2(ini.contains("ItemNum=3\r\nPrgPath0=1\r\nPrgPath1=0\r\nPrgPath2=1\r\n"),
             ini.constData());
    QVERIFY2(ini.contains("[Window]\r\nLeft="), ini.constData());
    // The program's folder, as Windows itself reads the file the program
    // wrote (an ASCII file, so in the system's code page).
    QCOMPARE(systemProfileValue(settingsFile("lantora.ini"), L"WBCondition", L"DataPath"),
             QDir::toNativeSeparators(m_programFolder + u'/'));
}

// Commands travel from a later process to the running one and answer with
// their exit codes: 3 when Lantora does not run, 1 for a mistake, also when
// sent to a logon session by its number. A plain second start brings the
// first one's window forward.
void TestEndToEndWindows::commandsBetweenTwoProcesses()
{
    QByteArray output;
    QCOMPARE(command({QStringLiteral("--status")}, &output), 3);
    QCOMPARE(output.trimmed(), QByteArray("state=not-running"));
    QCOMPARE(command({QStringLiteral("--stop")}), 3);
    QCOMPARE(command({QStringLiteral("--start"), QStringLiteral("--quit")}), 1);

    QProcess first;
    const HWND window = startProgram(first);
    QVERIFY(window);
    QCOMPARE(command({QStringLiteral("--status")}, &output), 0);
    QVERIFY2(output.startsWith("state=idle"), output.constData());
    for (const char *request : {"--start", "--skip", "--stop"})
        QCOMPARE(command({QLatin1String(request)}), 0);
    // A logon session named on the command line is the one spoken to.
    DWORD session = 0;
    ProcessIdToSessionId(GetCurrentProcessId(), &session);
    QCOMPARE(
        command({QStringLiteral("--status"), QStringLiteral("--session"), QString::number(session)},
                &output),
        0);
    QVERIFY2(output.startsWith("state="), output.constData());
    QCOMPARE(command({QStringLiteral("--status"), QStringLiteral("--session"),
                      QString::number(session + 41)},
                     &output),
             3);
    QCOMPARE(output.trimmed(), QByteArray("state=not-running"));

    // Another window takes the focus; a second start gives it back.
    const HWND other = CreateWindowExW(0, L"STATIC", L"other", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0,
                                       0, 200, 100, nullptr, nullptr, nullptr, nullptr);
    const auto destroyOther = qScopeGuard([other] { DestroyWindow(other); });
    SetForegroundWindow(other);
    QTRY_COMPARE_WITH_TIMEOUT(GetForegroundWindow(), other, 10000);
    QCOMPARE(command({}), 0);
    QTRY_COMPARE_WITH_TIMEOUT(GetForegroundWindow(), window, 20000);

    QCOMPARE(command({QStringLiteral("--quit")}), 0);
    QVERIFY(first.waitForFinished(30000));
    QCOMPARE(first.exitCode(), 0);
    QCOMPARE(command({QStringLiteral("--status")}), 3);

    // A new INI file is in the system's code page, which Windows' own profile
    // functions read back; the folder keeps its Japanese name and its blank.
    const QByteArray ini = readTestFile(settingsFile("lantora.ini"));
    QVERIFY2(ini.contains("\\\x83\x66\x83\x82 \x97\x70\\Lantora\\"), ini.constData());
    QCOMPARE(systemProfileValue(settingsFile("lantora.ini"), L"WBCondition", L"DataPath"),
             QDir::toNativeSeparators(m_programFolder + u'/'));
}

namespace {
// The top-level windows of process `pid` titled `title`, in the system's
// z-order, top first.
QList<HWND> windowsInZOrder(qint64 pid)
{
    QList<HWND> windows;
    for (HWND window = GetTopWindow(nullptr); window; window = GetWindow(window, GW_HWNDNEXT)) {
        DWORD owner = 0;
        GetWindowThreadProcessId(window, &owner);
        if (owner == DWORD(pid) && IsWindowVisible(window))
            windows << window;
    }
    return windows;
}

QString titleOf(HWND window)
{
    wchar_t title[64] = {};
    GetWindowTextW(window, title, 64);
    return QString::fromWCharArray(title);
}
} // namespace

// The backdrop covers the screens beneath everything else: the program's own
// window stays above it, and so does the taskbar.
void TestEndToEndWindows::backdropStaysBelowTheWindow()
{
    const QString show = QDir::toNativeSeparators(m_home->filePath(QStringLiteral("show.exe")));
    QVERIFY(QFile::copy(QStringLiteral(TEST_CHILD_PROGRAM), show));
    m_env.insert(QStringLiteral("LANTORA_TEST_SLEEP_MS"), QStringLiteral("600000"));
    QVERIFY(QDir().mkpath(settingsFile("")));
    writeTestFile(settingsFile("lantora.ini"),
                  "[WBCondition]\r\nBackdrop=1\r\nCloseGrace=1\r\nItemNum=1\r\nPrgPath0=1\r\n");
    writeTestFile(settingsFile("$Demo_List.Txt"), "\xEF\xBB\xBF" + show.toUtf8() + "\r\n");

    QProcess first;
    const HWND window = startProgram(first);
    QVERIFY(window);
    QCOMPARE(command({QStringLiteral("--start")}), 0);
    QTRY_COMPARE_WITH_TIMEOUT(programsThatRan(m_log), QStringList{"show"}, 30000);
    HWND backdrop = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT(
        (backdrop = FindWindowW(nullptr, L"Lantora backdrop")) && IsWindowVisible(backdrop), 20000);
    // Above the backdrop: the window shown before it, and the taskbar.
    const auto isAboveBackdrop = [backdrop](HWND other) {
        for (HWND each = GetTopWindow(nullptr); each && each != backdrop;
             each = GetWindow(each, GW_HWNDNEXT)) {
            if (each == other)
                return true;
        }
        return false;
    };
    const auto order = [&first] {
        QStringList titles;
        for (HWND each : windowsInZOrder(first.processId()))
            titles << titleOf(each);
        return titles.join(QStringLiteral(", "));
    };
    // Once the system has settled the order of the newly shown window.
    QTRY_VERIFY2_WITH_TIMEOUT(isAboveBackdrop(window), qPrintable(order()), 5000);
    if (const HWND taskbar = FindWindowW(L"Shell_TrayWnd", nullptr))
        QVERIFY(isAboveBackdrop(taskbar));
    // Raised, it goes back beneath.
    SetWindowPos(backdrop, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    QVERIFY2(isAboveBackdrop(window), qPrintable(order()));

    // The run log: where the system keeps local data, a line per event.
    QCOMPARE(command({QStringLiteral("--skip")}), 0);
    const QString runLog =
        qEnvironmentVariable("LOCALAPPDATA") + QStringLiteral("/Pelmora/Lantora/run.log");
    // Fields are separated by tabs, and a backslash in them is written twice.
    const QByteArray escaped = QString(show).replace(u'\\', QStringLiteral("\\\\")).toUtf8();
    QTRY_VERIFY_WITH_TIMEOUT(readTestFile(runLog).contains("\tskip\t0\t" + escaped + "\tdirect\t"),
                             20000);
    QCOMPARE(command({QStringLiteral("--quit")}), 0);
    QVERIFY(first.waitForFinished(30000));
}

namespace {
// The visible dialog box (the system's file dialog) of process `pid`.
HWND dialogOf(qint64 pid)
{
    return visibleWindowOf(pid, GetClassNameW, QLatin1String("#32770"));
}

// The dialog's first visible edit field: the file name.
HWND fileNameField(HWND dialog)
{
    HWND found = nullptr;
    EnumChildWindows(
        dialog,
        [](HWND child, LPARAM data) -> BOOL {
            wchar_t className[16] = {};
            GetClassNameW(child, className, 16);
            if (QString::fromWCharArray(className).compare(QLatin1String("Edit"),
                                                           Qt::CaseInsensitive) != 0 ||
                !IsWindowVisible(child))
                return TRUE;
            *reinterpret_cast<HWND *>(data) = child;
            return FALSE;
        },
        reinterpret_cast<LPARAM>(&found));
    return found;
}
} // namespace

// Opened again, the add dialog is in the folder of the file picked last: the
// name alone picks that file again (in another folder the system's dialog
// would refuse a file that is not there). Entries are stored as the system
// writes paths.
void TestEndToEndWindows::addDialogReopensInTheLastFolder()
{
    const QString folder = m_home->filePath(QStringLiteral("ショー 2"));
    QVERIFY(QDir().mkpath(folder));
    const QString picked = QDir::toNativeSeparators(folder + QStringLiteral("/clip.mp4"));
    writeTestFile(picked, "clip");

    QProcess first;
    const HWND window = startProgram(first);
    QVERIFY(window);
    // The second time the name alone: the dialog is in the folder picked from.
    for (const QString &typed : {picked, QStringLiteral("clip.mp4")}) {
        // "リスト追加"
        click(window, 60, 49);
        HWND dialog = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((dialog = dialogOf(first.processId())) != nullptr, 20000);
        HWND field = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((field = fileNameField(dialog)) != nullptr, 10000);
        SetWindowTextW(field, typed.toStdWString().c_str());
        PostMessageW(dialog, WM_COMMAND, IDOK, 0);
        QTRY_VERIFY_WITH_TIMEOUT(!IsWindow(dialog) || !IsWindowVisible(dialog), 20000);
    }

    QCOMPARE(command({QStringLiteral("--quit")}), 0);
    QVERIFY(first.waitForFinished(30000));
    QCOMPARE(readTestFile(settingsFile("$Demo_List.Txt")),
             "\xEF\xBB\xBF" + picked.toUtf8() + "\r\n" + picked.toUtf8() + "\r\n");
}

QTEST_GUILESS_MAIN(TestEndToEndWindows)
#include "tst_end_to_end_win.moc"
