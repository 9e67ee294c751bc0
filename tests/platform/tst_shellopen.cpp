/*
 * Runs shellOpen against a private desktop built in a temporary home and checks how it opens
 * files, folders, launchers and programs. initTestCase points the XDG variables at that home
 * before GIO is first used. It also installs a viewer script as the only handler, which writes its
 * argument count and first argument to a file named opened. init deletes that file, so each case
 * reads only what its own launch wrote. waitForEnd checks that the launched process leads its own
 * session and exits with status 0. The bus address that prepareShellOpen leaves in the environment
 * is checked separately.
 */
#include "platform/ProcessWatch.h"
#include "platform/ShellOpen.h"

#include "TestFiles.h"

#include <QDir>
#include <QLocalServer>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

namespace {
// QTRY polls until this limit, so a quick exit costs no waiting.
constexpr int EndTimeoutMs = 20000;
} // namespace

// The desktop's file associations live in a temporary home: a test viewer is
// the default application for text files and folders, and nothing else has a
// handler. GIO reads these folders once, so they are set before its first use.
class TestShellOpen : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void opensWithDefaultApplication_data();
    void opensWithDefaultApplication();
    void launchesDesktopFile_data();
    void launchesDesktopFile();
    void startsExecutableFile();
    void failures_data();
    void failures();
    void sessionBusAddress_data();
    void sessionBusAddress();

private:
    QString path(const QString &name) const { return m_home.filePath(name); }
    // Waits for a started launch to end, checking it runs in a session of its own.
    void waitForEnd(const ShellLaunch &launch);

    // Lives for the whole test case, because GIO reads the folders inside it only once.
    QTemporaryDir m_home;
};

void TestShellOpen::initTestCase()
{
    QVERIFY(m_home.isValid());
    for (const char *folder : {"data/applications", "config", "system", "system-config", "files"})
        QVERIFY(QDir(m_home.path()).mkpath(QLatin1String(folder)));
    // The MIME database is the system's; applications are only ours.
    QVERIFY(QFile::link(QStringLiteral("/usr/share/mime"), path(QStringLiteral("system/mime"))));
    qputenv("XDG_DATA_HOME", QFile::encodeName(path(QStringLiteral("data"))));
    qputenv("XDG_DATA_DIRS", QFile::encodeName(path(QStringLiteral("system"))));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(path(QStringLiteral("config"))));
    qputenv("XDG_CONFIG_DIRS", QFile::encodeName(path(QStringLiteral("system-config"))));
    // No desktop is named, so no desktop-specific defaults can be chosen by that name.
    qunsetenv("XDG_CURRENT_DESKTOP");

    // The viewer notes what it was given, stays a moment, and exits.
    writeTestScript(path(QStringLiteral("viewer.sh")),
                    "printf '%s|%s' \"$#\" \"$1\" > '" +
                        QFile::encodeName(path(QStringLiteral("opened"))) + "'\nsleep 0.3\n");
    // The viewer claims the same two types that mimeapps.list below makes it the default for, and
    // %f passes it one local path.
    writeTestFile(path(QStringLiteral("data/applications/lantora-test-viewer.desktop")),
                  "[Desktop Entry]\nType=Application\nName=Test viewer\nExec='" +
                      QFile::encodeName(path(QStringLiteral("viewer.sh"))) +
                      "' %f\nMimeType=text/plain;inode/directory;\n");
    writeTestFile(path(QStringLiteral("config/mimeapps.list")),
                  "[Default Applications]\n"
                  "text/plain=lantora-test-viewer.desktop\n"
                  "inode/directory=lantora-test-viewer.desktop\n");
}

void TestShellOpen::init()
{
    QFile::remove(path(QStringLiteral("opened")));
}

void TestShellOpen::waitForEnd(const ShellLaunch &launch)
{
    QCOMPARE(launch.outcome, ShellLaunch::Started);
    QVERIFY(launch.pid > 0);
    // getsid equals the pid only when the launched process started a new session of its own.
    QCOMPARE(getsid(launch.pid), launch.pid);
    ProcessWatch watch(launch.pid);
    QSignalSpy ended(&watch, &ProcessWatch::ended);
    QTRY_COMPARE_WITH_TIMEOUT(ended.count(), 1, EndTimeoutMs);
    // The single signal must report a normal exit with status 0, which a failing viewer script
    // would not give.
    QCOMPARE(ended.at(0).at(0).value<ProcessExit>(), (ProcessExit{ProcessExit::Kind::Exited, 0}));
}

void TestShellOpen::opensWithDefaultApplication_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("folder");
    QTest::addColumn<bool>("executable");
    QTest::newRow("text file") << "files/notes.txt" << false << false;
    // Quotes, a dollar sign and a semicolon would be split or expanded by a shell, so this row
    // checks that the path arrives unchanged.
    QTest::newRow("name with spaces, quotes and Japanese")
        << "files/it's a \"デモ\" $HOME;.txt" << false << false;
    QTest::newRow("folder") << "files/a folder" << true << false;
    // Removable and network file systems mark every file executable.
    QTest::newRow("document marked executable") << "files/stick.txt" << false << true;
}

void TestShellOpen::opensWithDefaultApplication()
{
    QFETCH(QString, name);
    QFETCH(bool, folder);
    QFETCH(bool, executable);
    const QString file = path(name);
    if (folder)
        QVERIFY(QDir().mkpath(file));
    else
        writeTestFile(file, "Hello\n",
                      QFile::ReadOwner | QFile::WriteOwner |
                          (executable ? QFile::ExeOwner : QFile::Permissions()));

    // The document marked executable must also reach the viewer rather than be run as a program.
    waitForEnd(shellOpen(file));
    // Handed over as one argument, exactly the file's path.
    QCOMPARE(QString::fromUtf8(readTestFile(path(QStringLiteral("opened")))),
             QStringLiteral("1|") + file);
}

void TestShellOpen::launchesDesktopFile_data()
{
    QTest::addColumn<bool>("executable");
    QTest::newRow("plain") << false;
    QTest::newRow("marked executable") << true;
}

void TestShellOpen::launchesDesktopFile()
{
    QFETCH(bool, executable);
    const QString launcher = path(QStringLiteral("files/launcher.desktop"));
    writeTestFile(launcher,
                  "[Desktop Entry]\nType=Application\nName=Launcher\nExec='" +
                      QFile::encodeName(path(QStringLiteral("viewer.sh"))) + "' %f\n",
                  QFile::ReadOwner | QFile::WriteOwner |
                      (executable ? QFile::ExeOwner : QFile::Permissions()));

    // Whether or not the file is marked executable, its Exec line runs the viewer with no file, so
    // 0| shows it was launched, not opened as text.
    waitForEnd(shellOpen(launcher));
    QCOMPARE(readTestFile(path(QStringLiteral("opened"))), QByteArray("0|"));
}

void TestShellOpen::startsExecutableFile()
{
    const QString program = path(QStringLiteral("files/program"));
    writeTestScript(program, "'" + QFile::encodeName(path(QStringLiteral("viewer.sh"))) + "'\n");
    // The script calls the viewer with no arguments, so 0| shows the file was executed rather than
    // handed to the text viewer.
    waitForEnd(shellOpen(program));
    QCOMPARE(readTestFile(path(QStringLiteral("opened"))), QByteArray("0|"));
}

void TestShellOpen::failures_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("executable");
    QTest::addColumn<QString>("reason");
    const QString noApplication = QStringLiteral("no application is set to open this type");
    QTest::newRow("missing file") << "files/missing.txt" << QByteArray() << false
                                  << "No such file or directory";
    // A 300-character file name is longer than the file system allows for a single name, as the
    // expected message shows.
    QTest::newRow("path too long") << QStringLiteral("files/%1.txt").arg(QString(300, u'n'))
                                   << QByteArray() << false << "File name too long";
    QTest::newRow("no handler for the type")
        << "files/data.lantora-unknown" << QByteArray("\x01\x02\x03\x00\xff\xfe", 6) << false
        << noApplication;
    // Even with the execute bit set, content that cannot start ends in the same message as an
    // unknown type.
    QTest::newRow("executable that cannot start")
        << "files/broken" << QByteArray("\x01\x02\x03\x00\xff\xfe", 6) << true << noApplication;
    QTest::newRow("launcher for no application")
        << "files/link.desktop"
        << QByteArray("[Desktop Entry]\nType=Link\nName=Site\nURL=https://example.com/\n") << false
        << "the launcher names no program that can be started";
    QTest::newRow("launcher for a missing program")
        << "files/gone.desktop"
        << QByteArray("[Desktop Entry]\nType=Application\nName=Gone\nExec=/nonexistent/program\n")
        << false << "the launcher names no program that can be started";
}

void TestShellOpen::failures()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, content);
    QFETCH(bool, executable);
    QFETCH(QString, reason);
    const QString file = path(name);
    // Empty content means nothing is written, so the missing and overlong names never exist on
    // disk.
    if (!content.isEmpty())
        writeTestFile(file, content,
                      QFile::ReadOwner | QFile::WriteOwner |
                          (executable ? QFile::ExeOwner : QFile::Permissions()));

    const ShellLaunch launch = shellOpen(file);
    QCOMPARE(launch.outcome, ShellLaunch::Failed);
    // A failed launch carries no process, only a readable reason.
    QCOMPARE(launch.pid, -1);
    QCOMPARE(launch.error, reason);
}

void TestShellOpen::sessionBusAddress_data()
{
    QTest::addColumn<QByteArray>("address"); // empty: not set
    QTest::addColumn<bool>("busInRuntimeFolder");
    QTest::addColumn<bool>("display");
    QTest::addColumn<bool>("dbusLaunch");
    QTest::addColumn<QByteArray>("expected");
    // Only this row expects disabled:, because a display is set but nothing listens in the runtime
    // folder and no dbus-launch is on PATH.
    QTest::newRow("no bus, none can be started")
        << QByteArray() << false << true << false << QByteArray("disabled:");
    QTest::newRow("address given") << QByteArray("unix:path=/run/user/1000/bus") << false << true
                                   << false << QByteArray("unix:path=/run/user/1000/bus");
    // An empty expectation means the variable is left unset or empty.
    QTest::newRow("bus in the runtime folder")
        << QByteArray() << true << true << false << QByteArray();
    QTest::newRow("dbus-launch can start one")
        << QByteArray() << false << true << true << QByteArray();
    QTest::newRow("no X display to start one on")
        << QByteArray() << false << false << false << QByteArray();
}

// GIO tries to start a session bus at every launch when none is found; the
// address says "none" only where none runs and none can be started.
void TestShellOpen::sessionBusAddress()
{
    QFETCH(QByteArray, address);
    QFETCH(bool, busInRuntimeFolder);
    QFETCH(bool, display);
    QFETCH(bool, dbusLaunch);
    QFETCH(QByteArray, expected);
    // Each variable is saved with whether it was set, so the guard can restore or unset it even
    // when a failed check returns early.
    const char *const names[] = {"DBUS_SESSION_BUS_ADDRESS", "XDG_RUNTIME_DIR", "DISPLAY", "PATH"};
    QList<std::optional<QByteArray>> saved;
    for (const char *name : names)
        saved << (qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt);
    const auto restore = qScopeGuard([&] {
        for (qsizetype i = 0; i < saved.size(); ++i) {
            if (saved.at(i))
                qputenv(names[i], *saved.at(i));
            else
                qunsetenv(names[i]);
        }
    });

    QTemporaryDir runtime;
    QTemporaryDir programs;
    QVERIFY(runtime.isValid() && programs.isValid());
    // Listening on runtime/bus creates a socket where a running session bus would have one.
    QLocalServer bus;
    if (busInRuntimeFolder)
        QVERIFY(bus.listen(runtime.filePath(QStringLiteral("bus"))));
    if (dbusLaunch)
        writeTestScript(programs.filePath(QStringLiteral("dbus-launch")), "exit 1\n");
    if (address.isEmpty())
        qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    else
        qputenv("DBUS_SESSION_BUS_ADDRESS", address);
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
    if (display)
        qputenv("DISPLAY", ":99");
    else
        qunsetenv("DISPLAY");
    // PATH holds only the temporary folder, so no system dbus-launch can be found.
    qputenv("PATH", QFile::encodeName(programs.path()));

    // The result is read back from this process's own environment.
    prepareShellOpen();
    QCOMPARE(qgetenv("DBUS_SESSION_BUS_ADDRESS"), expected);
}

QTEST_GUILESS_MAIN(TestShellOpen)
#include "tst_shellopen.moc"
