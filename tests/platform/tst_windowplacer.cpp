#include "platform/WindowPlacer.h"
#include "X11Desktop.h"

#include <QProcess>
#include <QTest>

#include <xcb/xcb.h>
#include <xcb/xcb_ewmh.h>

#include <algorithm>
#include <csignal>
#include <cstring>

#include <spawn.h>
#include <sys/wait.h>

extern char **environ;

namespace {
constexpr int Timeout = 30000;
// Long enough for a program to start on a loaded machine; the watches of
// these tests end when their program does.
constexpr int WatchMs = 60000;

enum class Shown
{
    AsItCame,
    Maximized,
    Iconic
};

// A program started the way the program starts its entries: its pid known,
// in a process group of its own so that a launcher script's children end with it.
class Launched
{
public:
    explicit Launched(const QStringList &command)
    {
        QByteArrayList arguments;
        for (const QString &argument : command)
            arguments.append(argument.toLocal8Bit());
        std::vector<char *> argv;
        for (QByteArray &argument : arguments)
            argv.push_back(argument.data());
        argv.push_back(nullptr);
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        // A session of its own, as the program launches everything.
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
        if (posix_spawnp(&m_pid, argv[0], nullptr, &attributes, argv.data(), environ) != 0) {
            m_pid = -1;
            m_reaped = true;
        }
        posix_spawnattr_destroy(&attributes);
    }

    ~Launched()
    {
        kill();
        if (!m_reaped)
            waitpid(m_pid, nullptr, 0);
    }

    pid_t pid() const { return m_pid; }
    // Ends the whole group; the program stays a zombie until reap() or the end.
    void kill() const
    {
        if (m_pid > 0)
            ::kill(-m_pid, SIGKILL);
    }
    void reap()
    {
        waitpid(m_pid, nullptr, 0);
        m_reaped = true;
    }
    bool isRunning() const { return !m_reaped && waitpid(m_pid, nullptr, WNOHANG) == 0; }

private:
    pid_t m_pid = -1;
    bool m_reaped = false;
};

// The desktop as the placement tests look at it.
class Desktop : public X11Desktop
{
public:
    Desktop()
    {
        if (!X11Desktop::isOpen())
            return;
        static const char name[] = "WM_STATE";
        xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(
            connection(), xcb_intern_atom(connection(), 0, sizeof name - 1, name), nullptr);
        m_wmState = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        free(reply);
    }

    bool isOpen() const { return X11Desktop::isOpen() && m_wmState != XCB_ATOM_NONE; }

    // A window that the window manager took on after `before`; 0 while there is none.
    xcb_window_t newClient(const QList<xcb_window_t> &before)
    {
        for (xcb_window_t window : clients()) {
            if (!before.contains(window))
                return window;
        }
        return 0;
    }

    // The window that names `pid` in _NET_WM_PID; 0 while there is none.
    xcb_window_t clientOf(pid_t pid)
    {
        for (xcb_window_t window : clients()) {
            uint32_t owner = 0;
            if (xcb_ewmh_get_wm_pid_reply(ewmh(), xcb_ewmh_get_wm_pid(ewmh(), window), &owner,
                                          nullptr) &&
                pid_t(owner) == pid)
                return window;
        }
        return 0;
    }

    Shown shown(xcb_window_t window)
    {
        const QList<xcb_atom_t> current = states(window);
        const bool maximized = current.contains(ewmh()->_NET_WM_STATE_MAXIMIZED_VERT) &&
                               current.contains(ewmh()->_NET_WM_STATE_MAXIMIZED_HORZ);
        if (current.contains(ewmh()->_NET_WM_STATE_HIDDEN) || isIconicState(window))
            return Shown::Iconic;
        return maximized ? Shown::Maximized : Shown::AsItCame;
    }

private:
    bool isIconicState(xcb_window_t window)
    {
        constexpr uint32_t IconicState = 3;
        xcb_get_property_reply_t *reply = xcb_get_property_reply(
            connection(), xcb_get_property(connection(), 0, window, m_wmState, m_wmState, 0, 2),
            nullptr);
        const bool iconic = reply && xcb_get_property_value_length(reply) >= 4 &&
                            *static_cast<uint32_t *>(xcb_get_property_value(reply)) == IconicState;
        free(reply);
        return iconic;
    }

    xcb_atom_t m_wmState = XCB_ATOM_NONE;
};

// Sets or (with a null value) removes an environment variable for one test.
class EnvironmentOverride
{
public:
    EnvironmentOverride(const char *name, const QByteArray &value)
        : m_name(name), m_wasSet(qEnvironmentVariableIsSet(name)), m_old(qgetenv(name))
    {
        if (value.isNull())
            qunsetenv(name);
        else
            qputenv(name, value);
    }
    ~EnvironmentOverride()
    {
        if (m_wasSet)
            qputenv(m_name, m_old);
        else
            qunsetenv(m_name);
    }

private:
    const char *m_name;
    bool m_wasSet;
    QByteArray m_old;
};

QStringList testWindow(bool setsPid)
{
    QStringList command{QStringLiteral(TEST_WINDOW_PROGRAM)};
    if (setsPid)
        command.append(QStringLiteral("--net-wm-pid"));
    return command;
}

// A shell that starts the program as a child of its own and waits for it.
QStringList throughLauncher()
{
    return {QStringLiteral("sh"), QStringLiteral("-c"), QStringLiteral("\"$0\" & wait"),
            QStringLiteral(TEST_WINDOW_PROGRAM)};
}

// A shell that starts the program and exits at once: the program is handed to
// init before its window shows.
QStringList throughVanishingLauncher()
{
    return {QStringLiteral("sh"), QStringLiteral("-c"), QStringLiteral("\"$0\" &"),
            QStringLiteral(TEST_WINDOW_PROGRAM)};
}

const QStringList NeverShowsWindow{QStringLiteral("sleep"), QStringLiteral("600")};
} // namespace

Q_DECLARE_METATYPE(Shown)
Q_DECLARE_METATYPE(ShowMode)

class TestWindowPlacer : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void showsWindowsAsLaunched_data();
    void showsWindowsAsLaunched();
    void placesWindowShownBeforeTheWatch();
    void keepsConcurrentLaunchesApart();
    void keepsWatchingWhileItsWindowsLive();
    void watchEnds_data();
    void watchEnds();
    void doesNothingWithoutEwmhDesktop_data();
    void doesNothingWithoutEwmhDesktop();
};

void TestWindowPlacer::initTestCase()
{
    QVERIFY2(Desktop().isOpen(), "needs the test display with its window manager");
}

// The server hands a closed window's id to the next program's window: each test
// starts once the window manager has let go of the windows of the one before.
void TestWindowPlacer::init()
{
    QTRY_VERIFY_WITH_TIMEOUT(Desktop().clients().isEmpty(), Timeout);
}

void TestWindowPlacer::showsWindowsAsLaunched_data()
{
    QTest::addColumn<QStringList>("command");
    QTest::addColumn<ShowMode>("mode");
    QTest::addColumn<Shown>("expected");

    const QList<std::pair<const char *, QStringList>> programs{
        {"names its pid", testWindow(true)},
        {"does not name its pid", testWindow(false)},
        {"xeyes", {QStringLiteral("xeyes")}},
        {"through a forking launcher", throughLauncher()},
        {"through a launcher that exits at once", throughVanishingLauncher()},
    };
    const QList<std::tuple<const char *, ShowMode, Shown>> shows{
        {"maximized", ShowMode::Maximized, Shown::Maximized},
        {"normal", ShowMode::Normal, Shown::AsItCame},
        {"no mode chosen", ShowMode::NotChosen, Shown::Iconic},
    };
    for (const auto &[program, command] : programs) {
        for (const auto &[show, mode, expected] : shows)
            QTest::addRow("%s, %s", program, show) << command << mode << expected;
    }
}

void TestWindowPlacer::showsWindowsAsLaunched()
{
    QFETCH(QStringList, command);
    QFETCH(ShowMode, mode);
    QFETCH(Shown, expected);

    Desktop desktop;
    const QList<xcb_window_t> before = desktop.clients();
    WindowPlacer placer;
    Launched program(command);
    QVERIFY(program.pid() > 0);
    placer.place(program.pid(), mode, WatchMs);
    // The normal show costs nothing: no watch at all.
    QCOMPARE(placer.activeWatches(), expected == Shown::AsItCame ? 0 : 1);

    xcb_window_t window = 0;
    QTRY_VERIFY_WITH_TIMEOUT((window = desktop.newClient(before)) != 0, Timeout);
    QTRY_COMPARE_WITH_TIMEOUT(desktop.shown(window), expected, Timeout);
}

void TestWindowPlacer::placesWindowShownBeforeTheWatch()
{
    Desktop desktop;
    const QList<xcb_window_t> before = desktop.clients();
    Launched program(testWindow(false));
    xcb_window_t window = 0;
    QTRY_VERIFY_WITH_TIMEOUT((window = desktop.newClient(before)) != 0, Timeout);

    WindowPlacer placer;
    placer.place(program.pid(), ShowMode::Maximized, WatchMs);
    QTRY_COMPARE_WITH_TIMEOUT(desktop.shown(window), Shown::Maximized, Timeout);
}

void TestWindowPlacer::keepsConcurrentLaunchesApart()
{
    Desktop desktop;
    WindowPlacer placer;
    Launched maximized(testWindow(true));
    Launched hidden(testWindow(true));
    placer.place(maximized.pid(), ShowMode::Maximized, WatchMs);
    placer.place(hidden.pid(), ShowMode::NotChosen, WatchMs);
    QCOMPARE(placer.activeWatches(), 2);

    xcb_window_t maximizedWindow = 0, hiddenWindow = 0;
    QTRY_VERIFY_WITH_TIMEOUT((maximizedWindow = desktop.clientOf(maximized.pid())) != 0, Timeout);
    QTRY_VERIFY_WITH_TIMEOUT((hiddenWindow = desktop.clientOf(hidden.pid())) != 0, Timeout);
    QTRY_COMPARE_WITH_TIMEOUT(desktop.shown(maximizedWindow), Shown::Maximized, Timeout);
    QTRY_COMPARE_WITH_TIMEOUT(desktop.shown(hiddenWindow), Shown::Iconic, Timeout);

    // Each watch ends with its own program.
    hidden.kill();
    QTRY_COMPARE_WITH_TIMEOUT(placer.activeWatches(), 1, Timeout);
    maximized.kill();
    QTRY_COMPARE_WITH_TIMEOUT(placer.activeWatches(), 0, Timeout);
}

// A launcher that ends after starting its program leaves the program's
// windows in the watch until they are gone too.
void TestWindowPlacer::keepsWatchingWhileItsWindowsLive()
{
    Desktop desktop;
    WindowPlacer placer;
    Launched launcher(throughLauncher());
    placer.place(launcher.pid(), ShowMode::Maximized, WatchMs);
    QTRY_VERIFY_WITH_TIMEOUT(desktop.clients().size() == 1, Timeout);
    QTRY_COMPARE_WITH_TIMEOUT(desktop.shown(desktop.clients().first()), Shown::Maximized, Timeout);

    ::kill(launcher.pid(), SIGKILL);
    launcher.reap();
    QTest::qWait(1000);
    QCOMPARE(placer.activeWatches(), 1);

    launcher.kill();
    QTRY_COMPARE_WITH_TIMEOUT(placer.activeWatches(), 0, Timeout);
}

void TestWindowPlacer::watchEnds_data()
{
    QTest::addColumn<int>("watchMs");
    QTest::addColumn<bool>("kill");
    QTest::addColumn<bool>("reap");
    QTest::newRow("its time is up") << 1000 << false << false;
    QTest::newRow("its program ended, not yet reaped") << WatchMs << true << false;
    QTest::newRow("its program ended and was reaped") << WatchMs << true << true;
}

// A program that never shows a window leaves nothing running behind.
void TestWindowPlacer::watchEnds()
{
    QFETCH(int, watchMs);
    QFETCH(bool, kill);
    QFETCH(bool, reap);

    WindowPlacer placer;
    Launched program(NeverShowsWindow);
    placer.place(program.pid(), ShowMode::Maximized, watchMs);
    QCOMPARE(placer.activeWatches(), 1);
    if (kill)
        program.kill();
    if (reap)
        program.reap();
    QTRY_COMPARE_WITH_TIMEOUT(placer.activeWatches(), 0, Timeout);
    QCOMPARE(program.isRunning(), !kill);
}

void TestWindowPlacer::doesNothingWithoutEwmhDesktop_data()
{
    QTest::addColumn<QByteArray>("variable");
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<bool>("bareServer");
    QTest::newRow("no display") << QByteArray("DISPLAY") << QByteArray() << false;
    QTest::newRow("no window manager") << QByteArray("DISPLAY") << QByteArray() << true;
}

void TestWindowPlacer::doesNothingWithoutEwmhDesktop()
{
    QFETCH(QByteArray, variable);
    QFETCH(QByteArray, value);
    QFETCH(bool, bareServer);

    QProcess server;
    if (bareServer) {
        // A display of our own on which no window manager runs.
        server.start(QStringLiteral("Xvfb"), {QStringLiteral("-displayfd"), QStringLiteral("1"),
                                              QStringLiteral("-nolisten"), QStringLiteral("tcp")});
        QVERIFY(server.waitForReadyRead(Timeout));
        value = ':' + server.readAllStandardOutput().trimmed();
    }
    EnvironmentOverride environment(variable.constData(), value);
    {
        WindowPlacer placer;
        Launched program(bareServer ? testWindow(true) : NeverShowsWindow);
        placer.place(program.pid(), ShowMode::Maximized, WatchMs);
        QCOMPARE(placer.activeWatches(), 0);
        placer.place(program.pid(), ShowMode::NotChosen, WatchMs);
        QCOMPARE(placer.activeWatches(), 0);
    }
    server.kill();
    server.waitForFinished();
}

QTEST_GUILESS_MAIN(TestWindowPlacer)
#include "tst_windowplacer.moc"
