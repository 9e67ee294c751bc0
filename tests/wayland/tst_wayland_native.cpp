// Runs inside a Wayland session of a wlroots compositor (sway): the windows of
// Wayland-native programs, and the surfaces Lantora puts on the desktop.
#include "platform/Activation.h"
#include "platform/LaunchCloser.h"
#include "platform/ProcessRunner.h"
#include "platform/ScreenAwake.h"
#include "platform/WindowPlacer.h"
#include "SessionProcesses.h"
#include "ui/Backdrop.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

#include <csignal>

#include <sys/wait.h>

using namespace std::chrono_literals;

namespace {
constexpr int Timeout = 20000;
// Longer than any test waits: a close that ends under it never sat out a grace period.
constexpr std::chrono::milliseconds NoWaiting = 10min;
const QString Terminal = QStringLiteral("/usr/bin/foot");

QJsonObject swayAnswer(const QString &type)
{
    QProcess swaymsg;
    swaymsg.start(QStringLiteral("swaymsg"), {QStringLiteral("-r"), QStringLiteral("-t"), type});
    swaymsg.waitForFinished();
    return QJsonDocument::fromJson(swaymsg.readAllStandardOutput()).object();
}

void collectWindows(const QJsonObject &node, QList<QJsonObject> *windows)
{
    if (node.contains(QStringLiteral("pid")) && node.value(QStringLiteral("pid")).toInt() > 0)
        windows->append(node);
    for (const QString &key : {QStringLiteral("nodes"), QStringLiteral("floating_nodes")}) {
        for (const QJsonValue &child : node.value(key).toArray())
            collectWindows(child.toObject(), windows);
    }
}

// The title of the window that has the focus, or that asks for it: sway's
// own setting (focus_on_window_activation, "urgent" unless told otherwise)
// says which a granted activation does. Empty when none.
QString focusedTitle()
{
    QList<QJsonObject> all;
    collectWindows(swayAnswer(QStringLiteral("get_tree")), &all);
    for (const QString &mark : {QStringLiteral("urgent"), QStringLiteral("focused")}) {
        for (const QJsonObject &window : std::as_const(all)) {
            if (window.value(mark).toBool())
                return window.value(QStringLiteral("name")).toString();
        }
    }
    return {};
}

// The compositor's own view of the windows of `pid`.
QList<QJsonObject> windowsOf(qint64 pid)
{
    QList<QJsonObject> all;
    collectWindows(swayAnswer(QStringLiteral("get_tree")), &all);
    QList<QJsonObject> own;
    for (const QJsonObject &window : std::as_const(all)) {
        if (window.value(QStringLiteral("pid")).toInteger() == pid)
            own.append(window);
    }
    return own;
}

// The colour sway shows at `point` of its (only) output now.
QColor screenColour(QPoint point)
{
    QProcess grim;
    grim.start(QStringLiteral("grim"),
               {QStringLiteral("-t"), QStringLiteral("ppm"), QStringLiteral("-")});
    grim.waitForFinished();
    return QImage::fromData(grim.readAllStandardOutput(), "PPM").pixelColor(point);
}

// A program started as every entry is: in a session of its own. Whatever is
// left of it at the end of the test is killed and reaped.
class Launch
{
public:
    explicit Launch(const QString &program) : m_pid(spawnInOwnSession(program).pid) {}
    ~Launch()
    {
        ::kill(-m_pid, SIGKILL);
        for (pid_t pid : sessionProcesses(m_pid))
            ::kill(pid, SIGKILL);
        ::waitpid(m_pid, nullptr, 0);
    }
    pid_t pid() const { return m_pid; }
    bool hasWindow() const { return !windowsOf(m_pid).isEmpty(); }

private:
    pid_t m_pid;
};
} // namespace

Q_DECLARE_METATYPE(CloseStep)
Q_DECLARE_METATYPE(AwakeRoutes)

class TestWaylandNative : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void closesTheLaunchesOwnWindowsOnly();
    void maximizesTheLaunchesWindow();
    void backdropCoversTheScreenWhileRunning();
    void screenStaysAwakeWhileHeld();
    void comesForwardWithTheCompositorsToken_data();
    void comesForwardWithTheCompositorsToken();

private:
    QTemporaryDir m_dir;
};

void TestWaylandNative::initTestCase()
{
    qRegisterMetaType<CloseStep>();
    qRegisterMetaType<AwakeRoutes>();
    if (qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") || qEnvironmentVariableIsEmpty("SWAYSOCK"))
        QSKIP("needs a sway session (WAYLAND_DISPLAY and SWAYSOCK)");
}

// The terminal that was open before the launch has the same app_id as the
// launch's own: only the time it appeared tells them apart.
void TestWaylandNative::closesTheLaunchesOwnWindowsOnly()
{
    LaunchCloser closer;
    Launch before(Terminal);
    QTRY_VERIFY_WITH_TIMEOUT(before.hasWindow(), Timeout);
    Launch entry(Terminal);
    QTRY_VERIFY_WITH_TIMEOUT(entry.hasWindow(), Timeout);

    QSignalSpy finished(&closer, &LaunchCloser::finished);
    QElapsedTimer clock;
    clock.start();
    closer.close(entry.pid(), NoWaiting);
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, Timeout);
    qInfo("closed in %lld ms", clock.elapsed());
    QCOMPARE(finished.at(0).at(0).value<CloseStep>(), CloseStep::Closed);
    QCOMPARE(finished.at(0).at(1).toInt(), 0);
    QVERIFY(before.hasWindow());
}

// sway maximizes nothing: its windows fill their tile, and the launch's
// window goes full screen instead.
void TestWaylandNative::maximizesTheLaunchesWindow()
{
    WindowPlacer placer;
    Launch entry(Terminal);
    QElapsedTimer clock;
    clock.start();
    placer.place(entry.pid(), ShowMode::Maximized);
    const auto fullscreenMode = [&entry] {
        const QList<QJsonObject> windows = windowsOf(entry.pid());
        return windows.isEmpty() ? -1
                                 : windows.first().value(QStringLiteral("fullscreen_mode")).toInt();
    };
    QTRY_COMPARE_WITH_TIMEOUT(fullscreenMode(), 1, Timeout);
    qInfo("full screen %lld ms after the launch", clock.elapsed());
}

// Where no window is, the backdrop's picture shows while the run goes on,
// and the desktop again after it.
void TestWaylandNative::backdropCoversTheScreenWhileRunning()
{
    const QString picture = m_dir.filePath(QStringLiteral("red.png"));
    QImage red(64, 48, QImage::Format_RGB32);
    red.fill(Qt::red);
    QVERIFY(red.save(picture));
    const QPoint empty(5, 5);
    QVERIFY(screenColour(empty) != QColor(Qt::red));

    Backdrop backdrop;
    QSignalSpy unavailable(&backdrop, &Backdrop::unavailable);
    backdrop.setImagePath(picture);
    backdrop.setEnabled(true);
    backdrop.setRunning(true);
    QVERIFY(backdrop.isShown());
    QTRY_COMPARE_WITH_TIMEOUT(screenColour(empty), QColor(Qt::red), Timeout);
    backdrop.setRunning(false);
    QVERIFY(!backdrop.isShown());
    QTRY_VERIFY_WITH_TIMEOUT(screenColour(empty) != QColor(Qt::red), Timeout);
    QCOMPARE(unavailable.size(), 0);
}

// swayidle runs its command once the session has been idle for its timeout.
void TestWaylandNative::screenStaysAwakeWhileHeld()
{
    const QString fired = m_dir.filePath(QStringLiteral("idle"));
    SystemScreenAwake awake;
    QSignalSpy settled(&awake, &ScreenAwake::settled);
    awake.hold();
    QTRY_COMPARE_WITH_TIMEOUT(settled.size(), 1, Timeout);
    QVERIFY2(settled.at(0).at(0).value<AwakeRoutes>().taken.contains(
                 QStringLiteral("wayland-idle-inhibit")),
             qPrintable(settled.at(0).at(0).value<AwakeRoutes>().refusals));

    QProcess swayidle;
    swayidle.start(QStringLiteral("swayidle"),
                   {QStringLiteral("-w"), QStringLiteral("timeout"), QStringLiteral("1"),
                    QStringLiteral("touch ") + fired});
    QVERIFY(swayidle.waitForStarted());
    const auto stopSwayidle = qScopeGuard([&swayidle] {
        swayidle.terminate();
        swayidle.waitForFinished();
    });
    QTest::qWait(3000);
    QVERIFY(!QFileInfo::exists(fired));
    awake.release();
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(fired), Timeout);
}

// A later start from a script has no token of its own: the compositor's
// lets the running window take the focus from the one that has it.
void TestWaylandNative::comesForwardWithTheCompositorsToken_data()
{
    QTest::addColumn<bool>("sendsToken");
    QTest::addColumn<QString>("focused");
    QTest::newRow("token") << true << "running";
    QTest::newRow("none: kept back") << false << "other";
}

void TestWaylandNative::comesForwardWithTheCompositorsToken()
{
    QFETCH(bool, sendsToken);
    QFETCH(QString, focused);
    QWidget running;
    running.setWindowTitle(QStringLiteral("running"));
    running.show();
    QTRY_COMPARE_WITH_TIMEOUT(focusedTitle(), QStringLiteral("running"), Timeout);
    QWidget other;
    other.setWindowTitle(QStringLiteral("other"));
    other.show();
    QTRY_COMPARE_WITH_TIMEOUT(focusedTitle(), QStringLiteral("other"), Timeout);

    qunsetenv("XDG_ACTIVATION_TOKEN");
    qunsetenv("DESKTOP_STARTUP_ID");
    const QByteArray token = sendsToken ? activationTokenToSend() : QByteArray();
    QCOMPARE(token.isEmpty(), !sendsToken);
    activateWithToken(token, [&running] {
        running.raise();
        running.activateWindow();
    });
    QTRY_COMPARE_WITH_TIMEOUT(focusedTitle(), focused, Timeout);
    // What a refused activation would have done by now.
    QTest::qWait(500);
    QCOMPARE(focusedTitle(), focused);
}

// Lantora's own windows are on Wayland too, unless told otherwise.
int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "wayland");
    QApplication app(argc, argv);
    TestWaylandNative test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_wayland_native.moc"
