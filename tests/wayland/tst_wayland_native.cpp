// Wayland-native entries and what Lantora puts on a Wayland desktop, where the
// compositor allows it: sway (wlroots) offers the protocols for all of it,
// weston none of them.
#include "platform/Activation.h"
#include "platform/LaunchCloser.h"
#include "platform/ScreenAwake.h"
#include "SessionProcesses.h"
#include "ui/Backdrop.h"
#include "WaylandShow.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QImage>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QWidget>

using namespace std::chrono_literals;

namespace {
constexpr int Timeout = 30000;
// Longer than any test waits: a close that ends under it never sat out a grace period.
constexpr std::chrono::milliseconds NoWaiting = 10min;
// A terminal that runs a command of its own: the session's user may have no shell.
const QByteArray Terminal = "/usr/bin/foot sleep 600";

bool underSway()
{
    return !qEnvironmentVariableIsEmpty("SWAYSOCK");
}

QList<QJsonObject> windowsOf(qint64 pid)
{
    return swayWindows(swayTree(), [pid](const QJsonObject &window) {
        return window.value(QStringLiteral("pid")).toInteger() == pid;
    });
}

// The title of the window that has the focus, or that asks for it: sway's
// own setting (focus_on_window_activation, "urgent" unless told otherwise)
// says which a granted activation does. Empty when none.
QString focusedTitle()
{
    const QJsonObject tree = swayTree();
    for (const QString &mark : {QStringLiteral("urgent"), QStringLiteral("focused")}) {
        const QList<QJsonObject> windows = swayWindows(
            tree, [&mark](const QJsonObject &window) { return window.value(mark).toBool(); });
        if (!windows.isEmpty())
            return windows.first().value(QStringLiteral("name")).toString();
    }
    return {};
}

// What sway shows on its (only) output now, pixel for pixel.
QImage screenshot()
{
    QProcess grim;
    grim.start(QStringLiteral("grim"),
               {QStringLiteral("-t"), QStringLiteral("ppm"), QStringLiteral("-")});
    grim.waitForFinished();
    return QImage::fromData(grim.readAllStandardOutput(), "PPM");
}

// The details of the run log's lines of `event`.
QStringList logDetails(const WaylandShow &show, const QByteArray &event)
{
    QStringList details;
    for (const QList<QByteArray> &columns : show.runLog()) {
        if (columns.value(1) == event)
            details << QString::fromUtf8(columns.value(6));
    }
    return details;
}

} // namespace

Q_DECLARE_METATYPE(CloseStep)
Q_DECLARE_METATYPE(AwakeRoutes)

class TestWaylandNative : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void entryEndsWhenItsTimeIsUp_data();
    void entryEndsWhenItsTimeIsUp();
    void runTakesTheDesktop();
    void closesTheLaunchesOwnWindowsOnly();
    void backdropCoversTheScreenWhileRunning_data();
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
    QVERIFY2(!qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"), "no Wayland session");
}

void TestWaylandNative::entryEndsWhenItsTimeIsUp_data()
{
    QTest::addColumn<QByteArray>("program");
    QTest::addColumn<QString>("step");
    QTest::newRow("Wayland window") << Terminal << "closed";
    // sway lists it with its class as app_id, and would end its program's
    // connection if asked to close it: it is left to the X11 side, which does
    // not ask a window that knows no close.
    QTest::newRow("X11 window named after its program, knowing no close")
        << QByteArray(TEST_WINDOW_PROGRAM " --wm-class") << "terminated";
}

void TestWaylandNative::entryEndsWhenItsTimeIsUp()
{
    QFETCH(QByteArray, program);
    QFETCH(QString, step);
    if (!underSway())
        QSKIP("needs a compositor that lists its windows; elsewhere X11 windows are the X11 "
              "side's alone, and the terminal needs a seat, which a headless weston lacks");
    WaylandShow show;
    QCOMPARE(show.stepAtTheLimit(program), step);
    QVERIFY2(show.quit(), qPrintable(show.errorOutput()));
}

// 最大表示, the backdrop and the screen's awake hold over two runs: what the
// compositor allows is done, what it does not is said once.
void TestWaylandNative::runTakesTheDesktop()
{
    WaylandShow show;
    // Anything that runs till its limit does where the terminal cannot run.
    const QString entry =
        show.entry(QStringLiteral("terminal.exe"), underSway() ? Terminal : "sleep 600");
    show.writeSettings("[WBCondition]\r\nBackdrop=1\r\nItemIdx=1\r\nCloseGrace=3\r\n"
                       "ItemNum=1\r\nPrgPath0=1\r\nPrgTime0=4\r\n",
                       {entry});
    for (int run = 1; run <= 2; ++run) {
        QVERIFY(show.run({QStringLiteral("--start")}));
        if (underSway()) {
            // sway maximizes nothing (its windows fill their tile): full screen instead.
            const auto fullscreenTerminals = [] {
                return swayWindows(
                           swayTree(),
                           [](const QJsonObject &window) {
                               return window.value(QStringLiteral("app_id")) ==
                                          QLatin1String("foot") &&
                                      window.value(QStringLiteral("fullscreen_mode")).toInt() == 1;
                           })
                    .size();
            };
            QTRY_COMPARE_WITH_TIMEOUT(fullscreenTerminals(), 1, Timeout);
        }
        QTRY_COMPARE_WITH_TIMEOUT(show.limitSteps().size(), run, Timeout);
    }
    const QStringList awake = logDetails(show, "awake");
    QCOMPARE(awake.size(), 2);
    // The routes taken, or "none reason=" and why each was refused.
    QCOMPARE(awake.first().split(QLatin1Char(',')).contains(QLatin1String("wayland-idle-inhibit")),
             underSway());
    QCOMPARE(logDetails(show, "backdrop"),
             underSway()
                 ? QStringList()
                 : QStringList{QStringLiteral("not shown: the compositor has no layer shell")});
    QVERIFY2(show.quit(), qPrintable(show.errorOutput()));
}

// The terminal that was open before the launch has the same app_id as the
// launch's own: only the time it appeared tells them apart.
void TestWaylandNative::closesTheLaunchesOwnWindowsOnly()
{
    if (!underSway())
        QSKIP("needs a compositor that lists its windows");
    const QString terminal = m_dir.filePath(QStringLiteral("terminal.sh"));
    writeTestScript(terminal, "exec " + Terminal + "\n");
    LaunchCloser closer;
    SessionLaunch before(terminal);
    QTRY_VERIFY_WITH_TIMEOUT(!windowsOf(before.pid()).isEmpty(), Timeout);
    // Lantora's event loop hears of a window as it appears; the test's waited
    // on the compositor's answers instead.
    QTest::qWait(200);
    SessionLaunch entry(terminal);
    QTRY_VERIFY_WITH_TIMEOUT(!windowsOf(entry.pid()).isEmpty(), Timeout);

    QSignalSpy finished(&closer, &LaunchCloser::finished);
    QElapsedTimer clock;
    clock.start();
    closer.close(entry.pid(), NoWaiting);
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, Timeout);
    qInfo("closed in %lld ms", clock.elapsed());
    QCOMPARE(finished.at(0).at(0).value<CloseStep>(), CloseStep::Closed);
    QCOMPARE(finished.at(0).at(1).toInt(), 0);
    QVERIFY(!windowsOf(before.pid()).isEmpty());
}

// Where no window is, the backdrop's picture shows while the run goes on,
// and the desktop again after it. Columns of one pixel, red and blue, stay
// apart only where the picture is painted at the screen's own density.
void TestWaylandNative::backdropCoversTheScreenWhileRunning_data()
{
    QTest::addColumn<int>("scale");
    QTest::newRow("scale 1") << 1;
    QTest::newRow("scale 2: a dense screen") << 2;
}

void TestWaylandNative::backdropCoversTheScreenWhileRunning()
{
    QFETCH(int, scale);
    if (!underSway())
        QSKIP("needs a compositor with a layer shell");
    const auto setScale = [](int factor) {
        QProcess::execute(QStringLiteral("swaymsg"),
                          {QStringLiteral("output * scale %1").arg(factor)});
    };
    setScale(scale);
    const auto backToOne = qScopeGuard([&setScale] { setScale(1); });
    const QImage before = screenshot();
    QImage columns(before.size(), QImage::Format_RGB32);
    for (int x = 0; x < columns.width(); ++x) {
        for (int y = 0; y < columns.height(); ++y)
            columns.setPixelColor(x, y, x % 2 ? Qt::blue : Qt::red);
    }
    const QString picture = m_dir.filePath(QStringLiteral("columns.png"));
    QVERIFY(columns.save(picture));
    const QPoint empty(10, 5);
    QVERIFY(before.pixelColor(empty) != QColor(Qt::red));

    Backdrop backdrop;
    QSignalSpy unavailable(&backdrop, &Backdrop::unavailable);
    backdrop.setImagePath(picture);
    backdrop.setEnabled(true);
    backdrop.setRunning(true);
    QVERIFY(backdrop.isShown());
    QTRY_COMPARE_WITH_TIMEOUT(screenshot().pixelColor(empty), QColor(Qt::red), Timeout);
    QCOMPARE(screenshot().pixelColor(empty + QPoint(1, 0)), QColor(Qt::blue));
    backdrop.setRunning(false);
    QVERIFY(!backdrop.isShown());
    QTRY_VERIFY_WITH_TIMEOUT(screenshot().pixelColor(empty) != QColor(Qt::red), Timeout);
    QCOMPARE(unavailable.size(), 0);
}

// swayidle runs its command once the session has been idle for its timeout.
void TestWaylandNative::screenStaysAwakeWhileHeld()
{
    if (!underSway())
        QSKIP("needs a compositor with idle inhibitors");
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
    if (!underSway())
        QSKIP("needs a compositor with activation tokens");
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
