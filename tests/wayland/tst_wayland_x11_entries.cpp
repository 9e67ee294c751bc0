#include "WaylandShow.h"

#include <QSettings>

namespace {
constexpr int Timeout = 30000;

QByteArray xprop(const QStringList &arguments)
{
    QProcess xprop;
    xprop.start(QStringLiteral("xprop"), arguments);
    xprop.waitForFinished(Timeout);
    return xprop.readAllStandardOutput();
}

bool windowManagerSupports(const QByteArray &feature)
{
    return xprop({QStringLiteral("-root"), QStringLiteral("_NET_SUPPORTED")}).contains(feature);
}

QByteArray testWindowState()
{
    QProcess search;
    search.start(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--name"),
                                             QStringLiteral("^test window$")});
    search.waitForFinished(Timeout);
    const QString window = QString::fromLatin1(search.readAllStandardOutput()).section(u'\n', 0, 0);
    return window.isEmpty()
               ? QByteArray()
               : xprop({QStringLiteral("-id"), window, QStringLiteral("_NET_WM_STATE")});
}
} // namespace

// Lantora on a Wayland compositor with XWayland (sway, weston), as a desktop
// start makes it: its own window is a Wayland one, the entries' X11 windows are
// still X11 windows and are treated as such.
class TestWaylandX11Entries : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void x11WindowClosesWhenItsTimeIsUp_data();
    void x11WindowClosesWhenItsTimeIsUp();
    void hungX11WindowIsEnded();
    void x11WindowShowsMaximized();
    void storedPositionSurvivesTheClose();
};

void TestWaylandX11Entries::initTestCase()
{
    QVERIFY2(!qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"), "no Wayland session");
    QVERIFY2(!qEnvironmentVariableIsEmpty("DISPLAY"), "no XWayland");
}

void TestWaylandX11Entries::x11WindowClosesWhenItsTimeIsUp_data()
{
    QTest::addColumn<QByteArray>("window");
    QTest::addColumn<QString>("step");
    // sway's and weston's XWayland window managers offer no _NET_CLOSE_WINDOW
    // (and weston's keeps no window list): the window is asked straight away,
    // as the close protocol allows. GNOME's asks it for us.
    QTest::newRow("takes part in the close") << QByteArray("--on-close=exit") << "closed";
    QTest::newRow("names its process too")
        << QByteArray("--net-wm-pid --on-close=exit") << "closed";
    // Not asked by us, as it would not know the request: told to end instead,
    // unless a window manager that offers the close cuts it off.
    QTest::newRow("knows no close")
        << QByteArray() << (windowManagerSupports("_NET_CLOSE_WINDOW") ? "closed" : "terminated");
}

void TestWaylandX11Entries::x11WindowClosesWhenItsTimeIsUp()
{
    QFETCH(QByteArray, window);
    QFETCH(QString, step);
    WaylandShow show;
    QCOMPARE(show.stepAtTheLimit(TEST_WINDOW_PROGRAM " " + window), step);
    QVERIFY2(show.quit(), qPrintable(show.errorOutput()));
}

// Pings reach an XWayland window as they reach any X11 window.
void TestWaylandX11Entries::hungX11WindowIsEnded()
{
    WaylandShow show;
    const QString entry = show.entry(QStringLiteral("hangs.exe"),
                                     TEST_WINDOW_PROGRAM " --ping --stop-answering-after=500");
    show.writeSettings(
        "[WBCondition]\r\nHungAfter=2\r\nCloseGrace=1\r\nItemNum=1\r\nPrgPath0=1\r\n", {entry});
    QVERIFY(show.run({QStringLiteral("--start")}));
    const auto hung = [&show] {
        for (const QList<QByteArray> &columns : show.runLog()) {
            if (columns.value(1) == "hung")
                return true;
        }
        return false;
    };
    QTRY_VERIFY_WITH_TIMEOUT(hung(), Timeout);
    QVERIFY2(show.quit(), qPrintable(show.errorOutput()));
}

// 最大表示 through XWayland's window manager, where it lists its windows.
void TestWaylandX11Entries::x11WindowShowsMaximized()
{
    if (!windowManagerSupports("_NET_CLIENT_LIST"))
        QSKIP("this XWayland window manager lists no windows: X11 windows come as they open");
    WaylandShow show;
    const QString entry =
        show.entry(QStringLiteral("x11-window.exe"), TEST_WINDOW_PROGRAM " --on-close=exit");
    show.writeSettings("[WBCondition]\r\nItemIdx=1\r\nItemNum=1\r\nPrgPath0=1\r\n", {entry});
    QVERIFY(show.run({QStringLiteral("--start")}));
    QTRY_VERIFY_WITH_TIMEOUT(testWindowState().contains("_NET_WM_STATE_MAXIMIZED_VERT"), Timeout);
    QVERIFY(testWindowState().contains("_NET_WM_STATE_MAXIMIZED_HORZ"));
    QVERIFY2(show.quit(), qPrintable(show.errorOutput()));
}

// A Wayland program cannot learn where its window is: the close stores the
// size and keeps the position it had.
void TestWaylandX11Entries::storedPositionSurvivesTheClose()
{
    WaylandShow show;
    show.writeSettings("[Window]\r\nLeft=123\r\nTop=77\r\nWidth=520\r\nHeight=430\r\n", {});
    QVERIFY(show.run({}));
    if (qEnvironmentVariableIsSet("SWAYSOCK")) {
        // Its window is the compositor's own, not an XWayland one.
        QTRY_COMPARE_WITH_TIMEOUT(swayWindows(swayTree(),
                                              [](const QJsonObject &window) {
                                                  return window.value("shell") == "xdg_shell" &&
                                                         window.value("name") == "Lantora";
                                              })
                                      .size(),
                                  1, Timeout);
    } else {
        QTest::qWait(3000);
    }
    QVERIFY2(show.quit(), qPrintable(show.errorOutput()));
    QSettings ini(show.iniFile(), QSettings::IniFormat);
    QCOMPARE(ini.value("Window/Left").toInt(), 123);
    QCOMPARE(ini.value("Window/Top").toInt(), 77);
    QVERIFY(ini.value("Window/Width").toInt() > 0);
    QVERIFY(ini.value("Window/Height").toInt() > 0);
}

QTEST_GUILESS_MAIN(TestWaylandX11Entries)
#include "tst_wayland_x11_entries.moc"
