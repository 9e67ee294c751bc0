/*
 * Exercises the Windows platform services on the real system: starting and ending processes, shell
 * opening, shortcuts, the single-instance lock, autostart, tree cleanup, version resources, system
 * values, closing a launch, screen keeping, input activity, crash dialogs and hang detection.
 * Launched programs are copies of the helper TEST_CHILD_PROGRAM under different names. The helper
 * is steered by LANTORA_TEST_* environment variables and writes a line to the log named by
 * LANTORA_TEST_LOG, which tests read back through logLines. initTestCase registers a document type
 * whose open command is one such copy, and cleanupTestCase removes it. init clears the log and
 * every steering variable before each test.
 */
#include "platform/Autostart.h"
#include "platform/DirectoryWalk.h"
#include "platform/FileVersion.h"
#include "platform/HangWatch.h"
#include "platform/InputActivity.h"
#include "platform/LaunchCloser.h"
#include "platform/OsInfo_win.h"
#include "platform/ProcessRunner.h"
#include "platform/ProcessWatch.h"
#include "platform/ScreenAwake.h"
#include "platform/ShellOpen.h"
#include "platform/ShortcutReader.h"
#include "platform/SingleInstance.h"
#include "platform/SystemFolders.h"

#include "TestFiles.h"
#include "TestLinkFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QScopeGuard>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <qt_windows.h>

#include <winioctl.h>

#include <algorithm>
#include <thread>

// Lets ShowMode values sit in QTest data columns and be read with QFETCH.
Q_DECLARE_METATYPE(ShowMode)

// The Windows services of the platform layer, on the real system calls.
class TestPlatformWindows : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();

    void runnerStartsProgramAndReportsItsEnd_data();
    void runnerStartsProgramAndReportsItsEnd();
    void runnerRefusesWhatItCannotStart();
    void runnerWaitsForWhatTheProgramHandsOverTo();
    void shellOpensDocumentWithItsHandler();
    void shortcutTarget_data();
    void shortcutTarget();
    void unreadableShortcut();
    void mutexRefusesSecondInstanceAndActivationArrives();
    void loginEntryWrittenAndRemoved();
    void cleanupDoesNotFollowJunctions();
    void cleanupPassesOverReadOnlyFiles();
    void versionResourceReadBack_data();
    void versionResourceReadBack();
    void programCarriesManifestAndJapaneseDescription();
    void systemValues();
    void osDescription_data();
    void osDescription();
    void closerEndsTheLaunch_data();
    void closerEndsTheLaunch();
    void screenHeldByTheExecutionState();
    void inputSeenFromTheLastInputTime();
    void launchedProgramsGetNoCrashDialog_data();
    void launchedProgramsGetNoCrashDialog();
    void windowThatStopsAnsweringIsHung_data();
    void windowThatStopsAnsweringIsHung();

private:
    // The launched programs' lines in the log, each "name|show|command line".
    QStringList logLines() const;
    // A copy of the test program under `name` in the test's folder.
    QString childProgram(const QString &name) const;

    // Holds the log, the program copies, documents and trees; it lives as long as the test object,
    // so childProgram's copies are reused across tests.
    QTemporaryDir m_dir;
    // Path of the log the launched helpers write to; init deletes it so each test sees only its
    // own launches.
    QString m_log;
};

namespace {
// Keys under HKEY_CLASSES_ROOT that initTestCase creates and cleanupTestCase deletes as whole
// trees; the class key must match the default value written under the extension key.
const wchar_t DocumentClassKey[] = L"Lantora.TestDocument";
const wchar_t DocumentExtensionKey[] = L".lantoratest";

// Writes a REG_SZ value, creating the key path if needed; a null name sets the key's default
// value. The byte count includes the terminating NUL.
void setRegistryText(const wchar_t *key, const wchar_t *name, const QString &value)
{
    const std::wstring text = value.toStdWString();
    RegSetKeyValueW(HKEY_CLASSES_ROOT, key, name, REG_SZ, text.c_str(),
                    DWORD((text.size() + 1) * sizeof(wchar_t)));
}

// Answers the message boxes that this thread shows (the shell's own error
// messages) with OK, a few times a second while it lives, and counts them.
class MessageBoxAnswerer
{
public:
    // Every 200 ms the timer walks this thread's top-level windows, posts OK to each visible
    // window of the dialog class, and counts it in m_answered. The timer only fires while this
    // thread processes messages.
    MessageBoxAnswerer()
    {
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            EnumThreadWindows(
                GetCurrentThreadId(),
                [](HWND window, LPARAM data) -> BOOL {
                    // Sixteen characters are enough for the dialog class name compared below; a
                    // longer name is cut off and fails the comparison.
                    wchar_t className[16] = {};
                    GetClassNameW(window, className, 16);
                    if (QString::fromWCharArray(className) == QLatin1String("#32770") &&
                        IsWindowVisible(window)) {
                        PostMessageW(window, WM_COMMAND, IDOK, 0);
                        ++*reinterpret_cast<int *>(data);
                    }
                    // Returning TRUE keeps the enumeration going, so several boxes open at once
                    // are all answered in one pass.
                    return TRUE;
                },
                reinterpret_cast<LPARAM>(&m_answered));
        });
        m_timer.start(200);
    }
    int answered() const { return m_answered; }

private:
    QTimer m_timer;
    int m_answered = 0;
};

// A junction (a mount point reparse point) at `link` to the folder `target`.
bool makeJunction(const QString &link, const QString &target)
{
    // A mount point needs an existing empty folder, so one is made first; mkdir fails if link
    // already exists, and that ends the attempt.
    if (!QDir().mkdir(link))
        return false;
    const std::wstring substitute = L"\\??\\" + QDir::toNativeSeparators(target).toStdWString();
    const std::wstring print = QDir::toNativeSeparators(target).toStdWString();
    // REPARSE_DATA_BUFFER for a mount point: header, four offsets, both names NUL-terminated.
    QByteArray buffer(8 + 8, '\0');
    // Lengths are in bytes and exclude the NUL; the appends copy 2 more bytes so each name is
    // terminated. For a target C:\t the substitute has 8 characters, so substituteBytes is 16 and
    // PrintNameOffset is 18.
    const USHORT substituteBytes = USHORT(substitute.size() * 2);
    const USHORT printBytes = USHORT(print.size() * 2);
    buffer.append(reinterpret_cast<const char *>(substitute.c_str()), substituteBytes + 2);
    buffer.append(reinterpret_cast<const char *>(print.c_str()), printBytes + 2);
    auto setU16 = [&buffer](int at, USHORT value) { memcpy(buffer.data() + at, &value, 2); };
    const DWORD tag = IO_REPARSE_TAG_MOUNT_POINT;
    memcpy(buffer.data(), &tag, 4);
    // ReparseDataLength counts everything after the 8-byte header: the four offset and length
    // fields plus both names.
    setU16(4, USHORT(buffer.size() - 8)); // ReparseDataLength
    setU16(8, 0);                         // SubstituteNameOffset
    setU16(10, substituteBytes);
    setU16(12, USHORT(substituteBytes + 2)); // PrintNameOffset
    setU16(14, printBytes);

    const std::wstring path = QDir::toNativeSeparators(link).toStdWString();
    // Backup semantics are needed to open a folder, and OPEN_REPARSE_POINT opens the folder itself
    // rather than any target; write access is required by FSCTL_SET_REPARSE_POINT.
    const HANDLE folder =
        CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                    FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (folder == INVALID_HANDLE_VALUE)
        return false;
    DWORD returned = 0;
    const bool made = DeviceIoControl(folder, FSCTL_SET_REPARSE_POINT, buffer.data(),
                                      DWORD(buffer.size()), nullptr, 0, &returned, nullptr);
    CloseHandle(folder);
    return made;
}

// The filter given to removeFilesInTree; it ignores case, so c.SWF is removed as well.
bool hasSwfExtension(const QString &name)
{
    return name.endsWith(QLatin1String(".swf"), Qt::CaseInsensitive);
}

// Lists names of files only, not subfolders; Hidden and System are included so that such a file
// still counts as left behind.
QStringList filesBelow(const QString &folder)
{
    QStringList files;
    for (const QString &name : QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System))
        files << name;
    return files;
}
} // namespace

void TestPlatformWindows::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_log = m_dir.filePath(QStringLiteral("programs.log"));
    // Launched programs inherit the environment, so each helper finds the log path here in native
    // form.
    qputenv("LANTORA_TEST_LOG", QDir::toNativeSeparators(m_log).toUtf8());
    // A document type of our own, opened by the test program.
    setRegistryText(DocumentExtensionKey, nullptr, QStringLiteral("Lantora.TestDocument"));
    // The open command quotes both the handler path and %1, so a path containing blanks arrives as
    // a single argument.
    setRegistryText(L"Lantora.TestDocument\\shell\\open\\command", nullptr,
                    QLatin1Char('"') + QDir::toNativeSeparators(childProgram("handler")) +
                        QStringLiteral("\" \"%1\""));
}

void TestPlatformWindows::cleanupTestCase()
{
    RegDeleteTreeW(HKEY_CLASSES_ROOT, DocumentExtensionKey);
    RegDeleteTreeW(HKEY_CLASSES_ROOT, DocumentClassKey);
}

void TestPlatformWindows::init()
{
    // Steering variables are process-wide and inherited by every launch, so one left over from a
    // test would change the helper's behaviour in the next.
    QFile::remove(m_log);
    qunsetenv("LANTORA_TEST_EXIT_CODE");
    qunsetenv("LANTORA_TEST_SLEEP_MS");
    qunsetenv("LANTORA_TEST_HAND_OVER_MS");
    qunsetenv("LANTORA_TEST_EXIT_WITH_ERROR_MODE");
    qunsetenv("LANTORA_TEST_WINDOW_MS");
    qunsetenv("LANTORA_TEST_IGNORE_CLOSE");
}

QStringList TestPlatformWindows::logLines() const
{
    // SkipEmptyParts keeps the final newline from adding an empty entry.
    return QString::fromUtf8(readTestFile(m_log)).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

QString TestPlatformWindows::childProgram(const QString &name) const
{
    const QString path = m_dir.filePath(name + QStringLiteral(".exe"));
    // Each name is copied only once. The helper logs under the name it runs as, so the name
    // identifies each launch in the log. A failed copy ends the whole run.
    if (!QFile::exists(path) && !QFile::copy(QStringLiteral(TEST_CHILD_PROGRAM), path))
        qFatal("cannot copy the test program to %s", qPrintable(path));
    return path;
}

void TestPlatformWindows::runnerStartsProgramAndReportsItsEnd_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<ShowMode>("mode");
    QTest::addColumn<int>("showWindow"); // what the program is handed
    QTest::addColumn<int>("exitCode");

    // showWindow is the show command the program receives: 1 for Normal, 3 for Maximized, 0 for
    // hidden.
    QTest::newRow("normal window, exit 0") << "plain" << ShowMode::Normal << 1 << 0;
    QTest::newRow("maximized, path with a blank") << "with blank" << ShowMode::Maximized << 3 << 7;
    // The show a file opened through the shell gets with no mode chosen.
    QTest::newRow("no mode chosen: hidden") << "hidden" << ShowMode::NotChosen << 0 << 0;
    // STILL_ACTIVE: the handle says the program has ended, whatever the code.
    QTest::newRow("exit code 259 is an ordinary end")
        << "still active" << ShowMode::Normal << 1 << 259;
}

void TestPlatformWindows::runnerStartsProgramAndReportsItsEnd()
{
    QFETCH(QString, name);
    QFETCH(ShowMode, mode);
    QFETCH(int, showWindow);
    QFETCH(int, exitCode);
    const QString program = childProgram(name);
    // The helper exits with this code after 300 ms, long enough for the Waiting state to be seen
    // right after run returns.
    qputenv("LANTORA_TEST_EXIT_CODE", QByteArray::number(exitCode));
    qputenv("LANTORA_TEST_SLEEP_MS", "300");

    ProcessRunner runner;
    QSignalSpy terminated(&runner, &ProcessRunner::terminated);
    QVERIFY(runner.run(program, mode).started());
    // run returns at once; the end arrives later through terminated, and until then the runner
    // stays Waiting.
    QCOMPARE(runner.state(), ProcessRunner::State::Waiting);
    QVERIFY(terminated.wait(60000));
    QCOMPARE(terminated.first().first().value<ProcessExit>(),
             (ProcessExit{ProcessExit::Kind::Exited, exitCode}));
    QCOMPARE(runner.state(), ProcessRunner::State::Ready);
    // The quoted path is the whole command line.
    const QString quoted = QLatin1Char('"') + QDir::toNativeSeparators(program) + QLatin1Char('"');
    QCOMPARE(logLines(), QStringList(name + QLatin1Char('|') + QString::number(showWindow) +
                                     QLatin1Char('|') + quoted));
}

void TestPlatformWindows::runnerRefusesWhatItCannotStart()
{
    ProcessRunner runner;
    // A missing program fails at once with an error text, and the runner stays Ready.
    const ProcessStart missing = runner.run(m_dir.filePath(QStringLiteral("missing.exe")));
    QVERIFY(!missing.started());
    QVERIFY(!missing.error.isEmpty());
    QCOMPARE(runner.state(), ProcessRunner::State::Ready);

    qputenv("LANTORA_TEST_SLEEP_MS", "2000");
    QSignalSpy terminated(&runner, &ProcessRunner::terminated);
    // While the first program sleeps for 2 s a second run is refused, so only one log line
    // appears.
    runner.run(childProgram(QStringLiteral("long")));
    QVERIFY(!runner.run(childProgram(QStringLiteral("second"))).started());
    QCOMPARE(runner.state(), ProcessRunner::State::Waiting);
    QVERIFY(terminated.wait(60000));
    QCOMPARE(logLines().size(), 1);
}

// The launch is its job: a program that starts another and ends is waited for
// until the other has ended too.
void TestPlatformWindows::runnerWaitsForWhatTheProgramHandsOverTo()
{
    constexpr int HandedOverMs = 1500;
    qputenv("LANTORA_TEST_HAND_OVER_MS", QByteArray::number(HandedOverMs));
    ProcessRunner runner;
    QSignalSpy terminated(&runner, &ProcessRunner::terminated);
    QElapsedTimer elapsed;
    elapsed.start();
    QVERIFY(runner.run(childProgram(QStringLiteral("launcher"))).started());
    QVERIFY(terminated.wait(60000));
    // The launcher ends before its copy does; terminated arriving no earlier than 1500 ms shows
    // that the runner waited for the copy as well.
    QVERIFY2(elapsed.elapsed() >= HandedOverMs, qPrintable(QString::number(elapsed.elapsed())));
    QCOMPARE(logLines().size(), 2); // the launcher and its copy
    QCOMPARE(terminated.first().first().value<ProcessExit>(),
             (ProcessExit{ProcessExit::Kind::Exited, 0}));
}

void TestPlatformWindows::shellOpensDocumentWithItsHandler()
{
    const QString document = m_dir.filePath(QStringLiteral("show.lantoratest"));
    writeTestFile(document, "demo");
    // Maximized should reach the handler as show value 3, which the second field of the log line
    // shows.
    const ShellLaunch launch = shellOpen(document, ShowMode::Maximized);
    QCOMPARE(launch.outcome, ShellLaunch::Started);
    ProcessWatch watch(launch.pid);
    QSignalSpy ended(&watch, &ProcessWatch::ended);
    QVERIFY(ended.wait(60000));
    const QStringList lines = logLines();
    QCOMPARE(lines.size(), 1);
    QVERIFY2(lines.first().startsWith(QStringLiteral("handler|3|")), qPrintable(lines.first()));
    QVERIFY2(lines.first().contains(QDir::toNativeSeparators(document), Qt::CaseInsensitive),
             qPrintable(lines.first()));

    // The shell tells the user itself why it failed (a message box), then we hear of it.
    const MessageBoxAnswerer answerer;
    QCOMPARE(
        shellOpen(m_dir.filePath(QStringLiteral("missing.lantoratest")), ShowMode::Normal).outcome,
        ShellLaunch::Failed);
    // Exactly one box appeared: the shell reported the missing document once.
    QCOMPARE(answerer.answered(), 1);
}

void TestPlatformWindows::shortcutTarget_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("link");
    QTest::addColumn<QString>("target");

    QTest::newRow("local path") << "Show.LnK"
                                << TestLink{.localPath = "C:\\Apps\\Viewer.exe"}.bytes()
                                << "C:\\Apps\\Viewer.exe";
    // Arguments and working folder are stored in the link, but only the local path is expected
    // back.
    QTest::newRow("arguments and working folder left out")
        << "Show.LnK"
        << TestLink{.localPath = "C:\\Demo\\run.exe",
                    .workingFolder = "C:\\Demo",
                    .arguments = "--fullscreen --loop"}
               .bytes()
        << "C:\\Demo\\run.exe";
    // An empty TestLink has no local path; reading it still succeeds but gives an empty target.
    QTest::newRow("no file-system target") << "Show.LnK" << TestLink{}.bytes() << "";
    // The usual lower-case name, which Qt's file information would follow.
    QTest::newRow("lower case, target missing")
        << "show.lnk" << TestLink{.localPath = "C:\\Apps\\Gone.exe"}.bytes()
        << "C:\\Apps\\Gone.exe";
    const QString folder = QDir::toNativeSeparators(m_dir.path());
    // A folder is an acceptable target and comes back exactly as stored, with native separators.
    QTest::newRow("lower case, a folder as target")
        << "folder.lnk" << TestLink{.localPath = folder.toLocal8Bit()}.bytes() << folder;
}

// Windows reads the link itself: the stored target as it is, never looked for.
void TestPlatformWindows::shortcutTarget()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, link);
    QFETCH(QString, target);
    const QString path = m_dir.filePath(name);
    writeTestFile(path, link);
    // Targets need not exist; even the row with a missing target expects missingTarget to be
    // empty.
    const std::optional<ShortcutTarget> shortcut = readShortcut(path);
    QVERIFY(shortcut);
    QCOMPARE(shortcut->path, target);
    QVERIFY(shortcut->missingTarget.isEmpty());
}

void TestPlatformWindows::unreadableShortcut()
{
    const QString garbage = m_dir.filePath(QStringLiteral("garbage.lnk"));
    writeTestFile(garbage, "this is not a shortcut at all, just text\n");
    // Text that is not a shortcut and a file that does not exist both give no value, not an empty
    // target.
    QVERIFY(!readShortcut(garbage));
    QVERIFY(!readShortcut(m_dir.filePath(QStringLiteral("missing.lnk"))));
}

void TestPlatformWindows::mutexRefusesSecondInstanceAndActivationArrives()
{
    // The name carries this process's id, so two test runs at the same time do not share the
    // mutex.
    const QString name = QStringLiteral("Lantora_Test_%1").arg(GetCurrentProcessId());
    SingleInstance first(name);
    QCOMPARE(first.tryAcquire(), SingleInstance::Lock::Acquired);
    QByteArrayList requests;
    QVERIFY(first.listen([&](const QByteArray &request) {
        requests << request;
        return QByteArray("OK");
    }));

    // Another thread stands for another process: only the owner's thread holds the mutex.
    bool secondAcquired = true;
    QByteArray reply;
    std::thread later([&] {
        SingleInstance second(name);
        // Anything other than HeldElsewhere counts as acquired, so an error fails the check just
        // as a success would.
        secondAcquired = second.tryAcquire() != SingleInstance::Lock::HeldElsewhere;
        reply = second.sendRequest("ACTIVATE token-1", 20000, 20000).reply;
    });
    QTRY_VERIFY_WITH_TIMEOUT(requests.size() == 1, 20000);
    later.join();
    QVERIFY(!secondAcquired);
    QCOMPARE(reply, QByteArray("OK"));
    QCOMPARE(requests.first(), QByteArray("ACTIVATE token-1"));
    first.stopListening();
}

void TestPlatformWindows::loginEntryWrittenAndRemoved()
{
    const QString program = QStringLiteral("C:/Program Files/Lantora/lantora.exe");
    QString error;
    // The entry is expected under the user's Run key as the quoted program path followed by
    // --watch, read back below.
    QVERIFY2(setAutostart(true, program, &error), qPrintable(error));
    QVERIFY(isAutostartEnabled());
    const QSettings run(
        QStringLiteral("HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Run"),
        QSettings::NativeFormat);
    QCOMPARE(run.value(QStringLiteral("Lantora")).toString(),
             QStringLiteral(R"("C:\Program Files\Lantora\lantora.exe" --watch)"));

    // Disabling the entry removes it again, so no login entry from the test stays behind.
    QVERIFY2(setAutostart(false, program, &error), qPrintable(error));
    QVERIFY(!isAutostartEnabled());
}

void TestPlatformWindows::cleanupDoesNotFollowJunctions()
{
    const QString outside = m_dir.filePath(QStringLiteral("outside"));
    const QString inside = m_dir.filePath(QStringLiteral("inside"));
    QVERIFY(QDir().mkpath(outside));
    QVERIFY(QDir().mkpath(inside + QStringLiteral("/sub")));
    writeTestFile(outside + QStringLiteral("/a.swf"), "x");
    writeTestFile(inside + QStringLiteral("/sub/b.swf"), "x");
    // The junction inside the tree leads to the outside folder, whose a.swf must survive the
    // cleanup.
    if (!makeJunction(inside + QStringLiteral("/junction"), outside))
        QSKIP("this system makes no junctions (Wine 8 does not)");

    // The cleanup should remove b.swf below inside, but leave the junction and everything it leads
    // to.
    removeFilesInTree(inside, hasSwfExtension);
    QCOMPARE(filesBelow(outside), QStringList{"a.swf"});
    QVERIFY(filesBelow(inside + QStringLiteral("/sub")).isEmpty());
    QVERIFY(QFileInfo(inside + QStringLiteral("/junction")).exists());
}

void TestPlatformWindows::cleanupPassesOverReadOnlyFiles()
{
    const QString folder = m_dir.filePath(QStringLiteral("temp"));
    QVERIFY(QDir().mkpath(folder + QStringLiteral("/inner")));
    for (const char *name : {"a.swf", "hidden.swf", "locked.swf", "inner/c.SWF", "keep.txt"})
        writeTestFile(folder + QLatin1Char('/') + QLatin1String(name), "x");
    const std::wstring hidden =
        QDir::toNativeSeparators(folder + QStringLiteral("/hidden.swf")).toStdWString();
    // Hidden and system attributes must not keep the file from being removed.
    SetFileAttributesW(hidden.c_str(), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM);
    const QString locked = folder + QStringLiteral("/locked.swf");
    // A read-only file is passed over, and the cleanup goes on with the remaining files.
    QFile::setPermissions(locked, QFile::ReadOwner);

    removeFilesInTree(folder, hasSwfExtension);
    // Write access is restored so that the temporary folder can be removed later.
    QFile::setPermissions(locked, QFile::ReadOwner | QFile::WriteOwner);
    // Entries come sorted by name, so keep.txt comes before locked.swf.
    QCOMPARE(filesBelow(folder), (QStringList{"keep.txt", "locked.swf"}));
    QVERIFY(filesBelow(folder + QStringLiteral("/inner")).isEmpty());
}

void TestPlatformWindows::versionResourceReadBack_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("version");

    QTest::newRow("this test program") << QCoreApplication::applicationFilePath() << "1.2.3.4";
    QTest::newRow("the program") << QStringLiteral(LANTORA_BINARY)
                                 << QStringLiteral(LANTORA_PROJECT_VERSION);
    QTest::newRow("program without a version") << QStringLiteral(TEST_CHILD_PROGRAM) << "0.0.0.0";
    QTest::newRow("missing file") << QStringLiteral("C:/no/such/file.exe") << "0.0.0.0";
}

void TestPlatformWindows::versionResourceReadBack()
{
    QFETCH(QString, file);
    QFETCH(QString, version);
    const FileVersionNumbers numbers = readFileVersion(file);
    QCOMPARE(QStringLiteral("%1.%2.%3.%4")
                 .arg(numbers.major1)
                 .arg(numbers.major2)
                 .arg(numbers.minor1)
                 .arg(numbers.minor2),
             version);
}

// What Windows reads from the program file itself: the manifest (the user's
// own rights, per-monitor scaling, the common controls' current style, long
// paths) and the description in the version's Japanese block.
void TestPlatformWindows::programCarriesManifestAndJapaneseDescription()
{
    const std::wstring program =
        QDir::toNativeSeparators(QStringLiteral(LANTORA_BINARY)).toStdWString();
    // Loaded only as data, so its resources can be read without running any of its code.
    const HMODULE module = LoadLibraryExW(program.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    QVERIFY(module);
    const auto unload = qScopeGuard([module] { FreeLibrary(module); });
    // The manifest is resource 1 of type RT_MANIFEST, and its bytes must equal the manifest file
    // exactly.
    const HRSRC manifest = FindResourceW(module, MAKEINTRESOURCEW(1), RT_MANIFEST);
    QVERIFY(manifest);
    QCOMPARE(QByteArray(static_cast<const char *>(LockResource(LoadResource(module, manifest))),
                        SizeofResource(module, manifest)),
             readTestFile(QStringLiteral(LANTORA_MANIFEST)));

    QByteArray version(GetFileVersionInfoSizeW(program.c_str(), nullptr), '\0');
    QVERIFY(GetFileVersionInfoW(program.c_str(), 0, DWORD(version.size()), version.data()));
    wchar_t *description = nullptr;
    UINT length = 0;
    // The block key joins a language and a code page, each written as four hex digits; the query
    // fails if that block has no description.
    QVERIFY(VerQueryValueW(version.data(), L"\\StringFileInfo\\041104B0\\FileDescription",
                           reinterpret_cast<void **>(&description), &length));
    QCOMPARE(QString::fromWCharArray(description), QStringLiteral(LANTORA_DESCRIPTION_JA));
}

void TestPlatformWindows::systemValues()
{
    // Both folders come back with forward slashes, while the environment variables hold native
    // separators.
    QCOMPARE(userConfigFolder(), QDir::fromNativeSeparators(qEnvironmentVariable("APPDATA")));
    QCOMPARE(commonConfigFolder(), QDir::fromNativeSeparators(qEnvironmentVariable("ProgramData")));

    const WindowsVersion os = currentWindowsVersion();
    QVERIFY(!os.productName.isEmpty());
    QVERIFY(os.major >= 6);
    // Vista and later take the About box's text formats.
    QVERIFY(os.release >= 15);
    QVERIFY2(os.buildText.startsWith(
                 QStringLiteral("%1.%2.%3").arg(os.major).arg(os.minor).arg(os.build)),
             qPrintable(os.buildText));
    QVERIFY(!os.servicePackBuild.isEmpty());
}

void TestPlatformWindows::osDescription_data()
{
    QTest::addColumn<WindowsVersion>("os");
    QTest::addColumn<QString>("text");

    // One WindowsVersion is changed from row to row, so a field keeps its value from earlier rows
    // until it is reset.
    WindowsVersion os;
    os.release = 14;
    os.productName = QStringLiteral("Windows Server 2003 R2");
    os.servicePack = os.releaseText = QStringLiteral("Service Pack 2");
    os.buildText = QStringLiteral("5.2.3790");
    os.servicePackBuild = QStringLiteral("3959");
    os.major = 5;
    os.minor = 2;
    os.build = 3790;
    // Release 14 is below 15, so only the product name and the build text appear, even with a
    // service pack set.
    QTest::newRow("before Vista: numbers only") << os << "Windows Server 2003 R2\r\nBuild 5.2.3790";

    os.release = 15;
    os.productName = QStringLiteral("Windows Vista Business");
    os.buildText = QStringLiteral("6.0.6002");
    os.servicePackBuild = QStringLiteral("18005");
    // From release 15 on, the service pack follows a slash, and servicePackBuild follows the build
    // text after a dash.
    QTest::newRow("service pack")
        << os << "Windows Vista Business / Service Pack 2\r\nBuild 6.0.6002-18005";

    // The service-pack query decides; the text shown is the other one.
    os.releaseText = QStringLiteral("SP2");
    QTest::newRow("service pack, shown text differs")
        << os << "Windows Vista Business / SP2\r\nBuild 6.0.6002-18005";

    os = {};
    os.release = 30;
    os.productName = QStringLiteral("Windows Server 2022 Standard");
    os.releaseText = QStringLiteral("21H2");
    os.buildText = QStringLiteral("10.0.20348.2113");
    os.servicePackBuild = QStringLiteral("20348");
    // os = {} cleared the service pack, so releaseText is shown alone and servicePackBuild is not
    // appended.
    QTest::newRow("release text only")
        << os << "Windows Server 2022 Standard / 21H2\r\nBuild 10.0.20348.2113";

    os.releaseText.clear();
    QTest::newRow("neither") << os << "Windows Server 2022 Standard\r\nBuild 10.0.20348.2113";

    // An empty version gives an empty name, and the zero numbers give 0.0.0.
    QTest::newRow("unknown release, all empty: numbers") << WindowsVersion() << "\r\nBuild 0.0.0";
}

void TestPlatformWindows::osDescription()
{
    QFETCH(WindowsVersion, os);
    QFETCH(QString, text);
    QCOMPARE(osDescriptionOf(os), text);
}

// Lets CloseStep values sit in data columns and be read back from the arguments of finished.
Q_DECLARE_METATYPE(CloseStep)

void TestPlatformWindows::closerEndsTheLaunch_data()
{
    QTest::addColumn<QString>("program"); // empty: the test program
    // What the test program does: a variable set to 600000 (a ten-minute wait).
    QTest::addColumn<QByteArray>("behaviour");
    QTest::addColumn<int>("processes"); // how many the launch comes to
    QTest::addColumn<CloseStep>("step");
    // A program with a real window that closes when asked; its launch is a single process.
    QTest::newRow("a window that closes when asked")
        << QStringLiteral("C:/windows/notepad.exe") << QByteArray() << 1 << CloseStep::Closed;
    QTest::newRow("no window") << QString() << QByteArray("LANTORA_TEST_SLEEP_MS") << 1
                               << CloseStep::Killed;
    // processes is the number of log lines to wait for before closing; it is 2 where the helper
    // starts a copy of itself.
    QTest::newRow("a launcher that handed over to a program without a window")
        << QString() << QByteArray("LANTORA_TEST_HAND_OVER_MS") << 2 << CloseStep::Killed;
    QTest::newRow("a window that will not close, and a child")
        << QString() << QByteArray("LANTORA_TEST_IGNORE_CLOSE") << 2 << CloseStep::Killed;
}

void TestPlatformWindows::closerEndsTheLaunch()
{
    QFETCH(QString, program);
    QFETCH(QByteArray, behaviour);
    QFETCH(int, processes);
    QFETCH(CloseStep, step);
    constexpr std::chrono::seconds Grace(10);
    // Set in this process so that the launch inherits it; init clears it again before the next
    // test.
    if (!behaviour.isEmpty())
        qputenv(behaviour.constData(), "600000");
    ProcessRunner runner;
    QSignalSpy terminated(&runner, &ProcessRunner::terminated);
    const qint64 pid =
        runner.run(program.isEmpty() ? childProgram(QStringLiteral("endless")) : program).pid;
    QVERIFY(pid > 0);
    // notepad.exe writes no log line, so its visible window shows instead that it is ready.
    if (!program.isEmpty())
        QTRY_VERIFY_WITH_TIMEOUT(IsWindowVisible(FindWindowW(L"Notepad", nullptr)), 20000);
    const bool stubborn = behaviour == "LANTORA_TEST_IGNORE_CLOSE";
    if (stubborn)
        QTRY_VERIFY_WITH_TIMEOUT(IsWindowVisible(FindWindowW(nullptr, L"will not close")), 20000);
    // Waiting for every log line makes sure each process of the launch exists before the close
    // begins.
    if (program.isEmpty())
        QTRY_COMPARE_WITH_TIMEOUT(logLines().size(), processes, 20000);

    LaunchCloser closer;
    QSignalSpy finished(&closer, &LaunchCloser::finished);
    QElapsedTimer elapsed;
    elapsed.start();
    // Grace is 10 s, while finished.wait allows 30 s, which leaves time for the kill after a full
    // grace period.
    closer.close(pid, Grace);
    QVERIFY(finished.wait(30000));
    QCOMPARE(finished.first().first().value<CloseStep>(), step);
    QCOMPARE(finished.first().at(1).toInt(), 0); // nothing survived
    // Asked to close, the window had the whole grace period to do so.
    if (stubborn)
        QVERIFY2(elapsed.elapsed() >= std::chrono::milliseconds(Grace).count(),
                 qPrintable(QString::number(elapsed.elapsed())));
    // The runner's wait is over once nothing of the launch runs.
    QVERIFY(terminated.count() == 1 || terminated.wait(20000));
}

// Wine keeps the execution state without acting on it: no display stays on or
// goes off there. What it shows is the state each call finds, which asking
// for it sets anew.
void TestPlatformWindows::screenHeldByTheExecutionState()
{
    const EXECUTION_STATE held = ES_CONTINUOUS | ES_DISPLAY_REQUIRED | ES_SYSTEM_REQUIRED;
    // Starting from plain ES_CONTINUOUS means the comparisons below see only what the holder sets.
    SetThreadExecutionState(ES_CONTINUOUS);
    {
        SystemScreenAwake awake;
        QSignalSpy settled(&awake, &ScreenAwake::settled);
        awake.hold();
        QCOMPARE(settled.size(), 1);
        QCOMPARE(settled.first().first().value<AwakeRoutes>().taken,
                 QStringList{QStringLiteral("execution-state")});
        // SetThreadExecutionState returns the previous state, so getting held back shows the
        // holder had set exactly these flags.
        QCOMPARE(SetThreadExecutionState(held), held);

        awake.release();
        // After release the previous state is ES_CONTINUOUS alone, so the display and system flags
        // are gone.
        QCOMPARE(SetThreadExecutionState(ES_CONTINUOUS), EXECUTION_STATE(ES_CONTINUOUS));
        awake.hold();
        QCOMPARE(SetThreadExecutionState(held), held);
    }
    // Let go as it goes.
    QCOMPARE(SetThreadExecutionState(ES_CONTINUOUS), EXECUTION_STATE(ES_CONTINUOUS));
}

void TestPlatformWindows::inputSeenFromTheLastInputTime()
{
    SystemInputActivity input;
    QVERIFY(input.unavailableReason().isEmpty());
    QSignalSpy seen(&input, &InputActivity::inputSeen);
    INPUT move{};
    move.type = INPUT_MOUSE;
    move.mi.dx = 5;
    move.mi.dwFlags = MOUSEEVENTF_MOVE;
    // Input from before the watch holds nothing.
    QCOMPARE(SendInput(1, &move, sizeof(move)), 1u);
    input.watch(true);
    QTest::qWait(1500);
    QCOMPARE(seen.size(), 0);

    // Moving back by the same amount returns the cursor to where it was, yet still counts as new
    // input.
    move.mi.dx = -5;
    QCOMPARE(SendInput(1, &move, sizeof(move)), 1u);
    QTRY_COMPARE_WITH_TIMEOUT(seen.size(), 1, 3000);

    input.watch(false);
    // After watch(false) new input is not reported, so the count stays at one.
    QCOMPARE(SendInput(1, &move, sizeof(move)), 1u);
    QTest::qWait(1500);
    QCOMPARE(seen.size(), 1);
}

namespace {
bool runsUnderWine()
{
    // ntdll exports wine_get_version only under Wine, so its presence tells the two apart.
    return GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
}
} // namespace

void TestPlatformWindows::launchedProgramsGetNoCrashDialog_data()
{
    QTest::addColumn<bool>("throughTheShell");
    QTest::newRow("program") << false;
    QTest::newRow("document's handler, through the shell") << true;
}

// A program Lantora starts inherits an error mode without the crash dialog, so
// a crash ends it at once with its exception code as the exit code (logged as
// exit=0xC0000005), rather than leaving it behind a box.
void TestPlatformWindows::launchedProgramsGetNoCrashDialog()
{
    QFETCH(bool, throughTheShell);
    // With this variable set, the helper exits with its own error mode as its exit code, read
    // below as exit.code.
    qputenv("LANTORA_TEST_EXIT_WITH_ERROR_MODE", "1");
    // Qt Test switches the crash dialog off for itself: a mode of our own
    // would hide whether the launch passes it on.
    const UINT testMode = SetErrorMode(0);
    const auto restoreMode = qScopeGuard([testMode] { SetErrorMode(testMode); });
    ProcessExit exit;
    if (throughTheShell) {
        const QString document = m_dir.filePath(QStringLiteral("mode.lantoratest"));
        writeTestFile(document, "demo");
        ProcessWatch watch(shellOpen(document, ShowMode::Normal).pid);
        QSignalSpy ended(&watch, &ProcessWatch::ended);
        QVERIFY(ended.wait(60000));
        exit = ended.first().first().value<ProcessExit>();
    } else {
        ProcessRunner runner;
        QSignalSpy terminated(&runner, &ProcessRunner::terminated);
        QVERIFY(runner.run(childProgram(QStringLiteral("mode"))).started());
        QVERIFY(terminated.wait(60000));
        exit = terminated.first().first().value<ProcessExit>();
    }
    QCOMPARE(exit.kind, ProcessExit::Kind::Exited);
    const int mode = exit.code;
    // Lantora's own mode is as it was.
    QCOMPARE(GetErrorMode(), 0u);
    // Under Wine the comparison below is expected to fail, and Abort ends the test there.
    if (runsUnderWine())
        QEXPECT_FAIL("", "Wine 8 does not pass the error mode on to the processes it starts",
                     Abort);
    // The mask requires both bits to be inherited and ignores any other bits in the mode.
    QCOMPARE(mode & (SEM_NOGPFAULTERRORBOX | SEM_FAILCRITICALERRORS),
             SEM_NOGPFAULTERRORBOX | SEM_FAILCRITICALERRORS);
}

void TestPlatformWindows::windowThatStopsAnsweringIsHung_data()
{
    QTest::addColumn<int>("answersMs");
    QTest::addColumn<bool>("hung");
    QTest::newRow("answers for a second, then stops") << 1000 << true;
    QTest::newRow("answers all along") << 600000 << false;
}

// Counted from the window's last answer, as on X11: the system's own five
// seconds are part of the threshold.
void TestPlatformWindows::windowThatStopsAnsweringIsHung()
{
    QFETCH(int, answersMs);
    QFETCH(bool, hung);
    constexpr std::chrono::milliseconds HungAfter = std::chrono::seconds(7);
    qputenv("LANTORA_TEST_WINDOW_MS", QByteArray::number(answersMs));
    ProcessRunner runner;
    const qint64 pid = runner.run(childProgram(QStringLiteral("window"))).pid;
    QVERIFY(pid > 0);
    QElapsedTimer elapsed;
    elapsed.start();
    // elapsed starts just after the launch, so elapsed minus answersMs approximates the time since
    // the last answer.
    HangWatch watch(pid, HungAfter);
    QSignalSpy told(&watch, &HangWatch::hung);
    // Long enough for a hang to be told, from the moment it stopped answering
    // (or from the start, for the window that never stops).
    const qint64 waitMs = (hung ? answersMs : 0) +
                          (HungAfter + 2 * HangWatch::lookInterval(HungAfter)).count() + 5000;
    // For the hung row the wait is 1000 ms, plus 7000, plus two look intervals, plus 5000 ms of
    // slack.
    told.wait(int(waitMs));
    QCOMPARE(told.count(), hung ? 1 : 0);
    if (hung) {
        qInfo("hung told %lld ms after the last answer", elapsed.elapsed() - answersMs);
        // A hang cannot be reported before the last answer plus HungAfter.
        QVERIFY(elapsed.elapsed() >= answersMs + HungAfter.count());
    }
    LaunchCloser closer;
    QSignalSpy finished(&closer, &LaunchCloser::finished);
    closer.close(pid, std::chrono::seconds(10), CloseStep::Terminated);
    QVERIFY(finished.wait(20000));
    // A hung window is not asked to close: the launch is killed at once.
    QCOMPARE(finished.first().first().value<CloseStep>(), CloseStep::Killed);
}

QTEST_GUILESS_MAIN(TestPlatformWindows)
#include "tst_platform_win.moc"
