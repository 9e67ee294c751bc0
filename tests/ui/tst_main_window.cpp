/*
 * Qt Test cases for MainWindow, driven the way a user or the desktop would drive it. Each test
 * gets a window started by init over cleared settings and ended by cleanup. Tests reach controls
 * and menu items through their object names, trigger them with choose, and answer any modal box
 * through whenModalOpens. Runs use small scripts the playlist launches, with waitForRunEnd
 * spinning the event loop until the controller stops. Settings are checked as the INI and list
 * files that m_home points at, both after a close and after a fresh window reads them back. m_home
 * is set up once in initTestCase, and every test adds to its run log.
 */
#include "housekeeping/TempSwfCleanup.h"
#include "ModalAnswer.h"
#include "platform/AppError.h"
#include "platform/SystemError.h"
#include "RecordingApplication.h"
#include "schedule/OpeningHours.h"
#include "settings/FileSizeLimit.h"
#include "show/Playlist.h"
#include "show/ShowController.h"
#include "TestFiles.h"
#include "ui/CheckListBox.h"
#include "ui/MessageBox.h"
#include "ui/RadioGroup.h"
#include "WindowTestHome.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QAction>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QDesktopServices>
#include <QDialog>
#include <QDir>
#include <QDirIterator>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QScopeGuard>
#include <QSystemTrayIcon>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <QWindow>

#include <memory>

// Lets QTest::addColumn<ShowMode> and QFETCH carry the enum in the rows of
// displayModeSelectorClamps.
Q_DECLARE_METATYPE(ShowMode)

class TestMainWindow : public QObject
{
    Q_OBJECT

public Q_SLOTS:
    // Where the desktop is asked to open a file.
    void openUrl(const QUrl &url) { m_opened << url; }

private Q_SLOTS:
    // Qt Test calls initTestCase once before any test, and init and cleanup around every test
    // function and around each of its data rows.
    void initTestCase();
    void init();
    void cleanup();

    void startupShowsNormalWindowReadyToRun();
    // Each slot ending in _data fills rows that Qt Test feeds, one run per row, to the slot of the
    // same name without the suffix.
    void controls_data();
    void controls();
    void trayMenu();
    void openLogShowsTheRunLog();
    void windowOpensTheTrayMenuOutsideTheList_data();
    void windowOpensTheTrayMenuOutsideTheList();
    void displayModeSelectorClamps_data();
    void displayModeSelectorClamps();
    void onlyTheListFollowsResizing();
    void settingBringsWindowBack_data();
    void settingBringsWindowBack();
    void laterStartRestoresMinimizedWindow();
    void startIsDisabledDuringRunAndStopEnablesIt();
    void nowPlayingIsShownWhileItRuns();
    void statusLineSaysWhatTheShowDoes();
    void aboutShowsFreshBoxEachTime();
    void shortMessageLeavesRoomForCaption();
    void skipGoesOnWithTheNextEntry();
    void showOptionsSurviveCloseAndRestart();
    void timeLimitsSurviveCloseAndRestart();
    void closeCleansUpWritesSettingsThenEnds();
    void storedBoundsFitTheDesktop_data();
    void storedBoundsFitTheDesktop();
    void failedWriteAsksWhetherToQuitWithoutSaving_data();
    void failedWriteAsksWhetherToQuitWithoutSaving();
    void failedStartupKeepsStoredList();
    void failedStartupShowsWindowWithoutNotificationArea();
    void sessionEndWritesSettingsAsACloseDoes_data();
    void sessionEndWritesSettingsAsACloseDoes();
    void closeWaitsForCleanupStillRunning();
    void setUpReachesTheDiskSoon_data();
    void setUpReachesTheDiskSoon();
    void failedSaveIsShownOnceAndTriedAgain();
    void longListIsLoadedEditedAndSaved();

private:
    QAction *action(const char *name) const
    {
        // Searches every descendant of the window by objectName. Each caller dereferences the
        // result, so the name must match an existing action.
        return m_window->findChild<QAction *>(QLatin1String(name));
    }
    // Chooses a menu item; its handler runs from the event loop.
    void choose(const char *item) const
    {
        action(item)->trigger();
        // processEvents runs only what is already queued, so work posted later still needs QTRY_
        // or qWaitFor.
        QCoreApplication::processEvents();
    }

    // The show goes on from the event loop: true once its run has ended.
    bool waitForRunEnd() const
    {
        // qWaitFor keeps the event loop turning until the run has stopped or 20000 ms have passed.
        // It returns false on timeout, so a stuck run fails the QVERIFY instead of hanging the
        // suite.
        return QTest::qWaitFor([this] { return !m_window->showController().isRunning(); }, 20000);
    }

    // The "quit" lines in the run log, which every test of this program adds to.
    qsizetype quitsLogged() const { return readTestFile(m_home.runLog()).count("\tquit\t"); }

    // Holds the paths of the settings folder, the INI file, the list file and the run log for the
    // whole test case.
    WindowTestHome m_home;
    // Filled only while openLogShowsTheRunLog routes file URLs to openUrl.
    QList<QUrl> m_opened;
    // Replaced by init for every test, and deleted and restarted by some tests; cleanup passes
    // whichever window is current to endWindow.
    MainWindow *m_window = nullptr;
};

void TestMainWindow::initTestCase()
{
    // A failure here aborts the whole test case, since no test can run without its home folder.
    QVERIFY(m_home.setUp());
}

void TestMainWindow::init()
{
    // Cleared settings give every test the defaults, such as the unchecked options trayMenu
    // expects.
    QVERIFY(m_home.clearSettings());
    // Written before the window starts, so the start-up cleanup has a file to remove;
    // startupShowsNormalWindowReadyToRun waits for it to go.
    writeTestFile(m_home.filePath(QStringLiteral("left.swf")), "flash");
    m_window = WindowTestHome::startWindow();
}

void TestMainWindow::cleanup()
{
    WindowTestHome::endWindow(m_window);
}

void TestMainWindow::startupShowsNormalWindowReadyToRun()
{
    QVERIFY(m_window->isVisible());
    // The mask keeps only the minimized and maximized bits, so 0 means a normal window whatever
    // other state bits are set.
    QCOMPARE(m_window->windowState() & (Qt::WindowMinimized | Qt::WindowMaximized), 0);
    QCOMPARE(m_window->windowTitle(), QStringLiteral("Lantora"));
    QVERIFY(m_window->showController().flags().runEnabled);
    QVERIFY(m_window->acceptDrops());
    QVERIFY(m_window->startupCompleted());
    // Cleaned up last, off the window's thread.
    QTRY_VERIFY(!QFile::exists(m_home.filePath(QStringLiteral("left.swf"))));
    // 300 by 200 is the smallest size the window accepts.
    QCOMPARE(m_window->minimumSize(), QSize(300, 200));
    // Index 0 is the normal display mode, as the "normal" row of displayModeSelectorClamps maps it
    // to ShowMode::Normal.
    QCOMPARE(m_window->findChild<RadioGroup *>(QStringLiteral("RadioGroup1"))->itemIndex(), 0);
}

void TestMainWindow::controls_data()
{
    // Object name, expected caption, geometry at a 290 by 180 window, and tooltip; an empty hint
    // means no tooltip.
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QRect>("place");
    QTest::addColumn<QString>("hint");

    // Start and Stop share the 25-pixel row at y 8, and the list buttons the 20-pixel row at y 39,
    // each 6 pixels right of the one before.
    QTest::newRow("Start") << "Button1"
                           << "Start" << QRect(8, 8, 41, 25) << "";
    QTest::newRow("Stop") << "Button2"
                          << "Stop" << QRect(55, 8, 42, 25) << "動作中のプログラム終了後停止します";
    QTest::newRow("add") << "Button7"
                         << "リスト追加" << QRect(8, 39, 108, 20) << "";
    QTest::newRow("UP") << "Button3"
                        << "UP" << QRect(122, 39, 23, 20) << "";
    QTest::newRow("DOWN") << "Button4"
                          << "DOWN" << QRect(151, 39, 42, 20) << "";
    QTest::newRow("Del") << "Button5"
                         << "Del" << QRect(200, 39, 34, 20) << "";
    QTest::newRow("All Clr") << "Button6"
                             << "All Clr" << QRect(240, 39, 41, 20) << "";
    // Text is not checked here, since only push buttons have their caption compared.
    QTest::newRow("display mode") << "RadioGroup1"
                                  << "" << QRect(120, 3, 159, 30) << "";
}

void TestMainWindow::controls()
{
    QFETCH(QString, name);
    QFETCH(QString, text);
    QFETCH(QRect, place);
    QFETCH(QString, hint);

    // A fixed size makes the geometries comparable; onlyTheListFollowsResizing finds the same
    // rects at 500 by 400, so they do not depend on the width.
    m_window->resize(290, 180);
    auto *control = m_window->findChild<QWidget *>(name);
    QVERIFY(control);
    QCOMPARE(control->geometry(), place);
    QVERIFY(control->isEnabled());
    QCOMPARE(control->toolTip(), hint);
    // qobject_cast gives null for the radio group, which skips the caption check.
    if (auto *button = qobject_cast<QPushButton *>(control))
        QCOMPARE(button->text(), text);
}

void TestMainWindow::trayMenu()
{
    auto *menu = m_window->findChild<QMenu *>(QStringLiteral("PopupMenu1"));
    QVERIFY(menu);
    // The hold's availability is looked at when the menu opens.
    Q_EMIT menu->aboutToShow();
    QStringList items;
    for (QAction *item : menu->actions())
        items << (item->isSeparator() ? QStringLiteral("-") : item->text());
    // Where the desktop shows no input, the hold's item says why after its caption.
    const QString hold = action("HoldOnInput")->text();
    QVERIFY2(hold.startsWith(QStringLiteral("操作中は次へ進まない")), qPrintable(hold));
    // The item is enabled exactly when holdOnInputUnavailable() gives no reason.
    QCOMPARE(action("HoldOnInput")->isEnabled(),
             m_window->showController().holdOnInputUnavailable().isEmpty());
    // The hold item is compared with its own text as read above, so the reason after its caption
    // does not matter here.
    QCOMPARE(items, (QStringList{"Lantora設定 (&C)", "-", "Start (&S)", "Stop (&P)", "次へ",
                                 "Loop (&L)", "背景を表示", "すぐに次へ", "エラーで停止しない",
                                 "画面を消さない", hold, "操作が止まってから待つ時間: 30 秒...",
                                 "ログオン時に自動開始", "スケジュール...", "ログを開く", "-",
                                 "バージョン情報 (&A)", "-", "終了"}));
    // With cleared settings each of these six starts off.
    for (const char *option :
         {"Loop1", "ShowBackdrop", "NextAtOnce", "Unattended", "HoldOnInput", "Autostart"}) {
        QVERIFY2(action(option)->isCheckable(), option);
        QVERIFY2(!action(option)->isChecked(), option);
    }
    // A show is there to be seen.
    QVERIFY(action("KeepAwake")->isCheckable());
    // KeepAwake alone starts checked; toggling it writes KeepAwake=0, as the "an option on by
    // default" row of setUpReachesTheDiskSoon expects.
    QVERIFY(action("KeepAwake")->isChecked());

    // A menu item and a button of the same action always agree.
    auto *startButton = m_window->findChild<QPushButton *>(QStringLiteral("Button1"));
    // Disabling the Start action also disables Button1 and N4 while N3 stays enabled, and enabling
    // it again brings both back.
    action("Start")->setEnabled(false);
    QVERIFY(!startButton->isEnabled());
    QVERIFY(!action("N4")->isEnabled());
    QVERIFY(action("N3")->isEnabled());
    action("Start")->setEnabled(true);
    QVERIFY(startButton->isEnabled());
    QVERIFY(action("N4")->isEnabled());
}

void TestMainWindow::openLogShowsTheRunLog()
{
    // QDesktopServices calls the named slot for every file URL, which is why openUrl is a public
    // slot.
    QDesktopServices::setUrlHandler(QStringLiteral("file"), this, "openUrl");
    // The guard removes the handler even when a QVERIFY returns early, so later tests open URLs as
    // usual.
    const auto handlerGone = qScopeGuard([] { QDesktopServices::unsetUrlHandler("file"); });
    // With no run log, choosing OpenLog shows a box instead of opening anything.
    QFile::remove(m_home.runLog());
    bool told = false;
    whenModalOpens(m_window, [&](QWidget *box) {
        told = qobject_cast<QMessageBox *>(box)->text().startsWith(
            QStringLiteral("まだ記録はありません"));
        // Closing the box lets the modal loop, and with it choose, return.
        box->close();
    });
    choose("OpenLog");
    QTRY_VERIFY(told);
    // Nothing was handed to the desktop while the log was missing.
    QVERIFY(m_opened.isEmpty());

    // The log's folder may not exist, so it is made before the log is written.
    QVERIFY(QDir().mkpath(QFileInfo(m_home.runLog()).path()));
    writeTestFile(m_home.runLog(), "a line\n");
    choose("OpenLog");
    // Exactly one URL, the local file URL of the run log.
    QCOMPARE(m_opened, QList<QUrl>{QUrl::fromLocalFile(m_home.runLog())});
}

void TestMainWindow::windowOpensTheTrayMenuOutsideTheList_data()
{
    QTest::addColumn<QString>("where");
    // Whether the menu that opens is the tray menu, holding Loop1, rather than the list's own
    // menu, holding TimeLimit.
    QTest::addColumn<bool>("trayMenu");
    QTest::newRow("on the window") << "" << true;
    QTest::newRow("on a button") << "Button1" << true;
    QTest::newRow("on the display mode") << "RadioGroup1" << true;
    QTest::newRow("on the list: its own menu") << "CheckListBox1" << false;
}

// Without a notification area the window alone reaches Loop and the options.
void TestMainWindow::windowOpensTheTrayMenuOutsideTheList()
{
    QFETCH(QString, where);
    QFETCH(bool, trayMenu);
    m_window->show();
    QWidget *target = m_window->findChild<QWidget *>(where);
    // The entries of a scroll area are drawn on its viewport, which is where a right click over
    // them arrives.
    if (auto *list = qobject_cast<QAbstractScrollArea *>(target))
        target = list->viewport(); // where the mouse is over the entries
    else if (!target)
        target = m_window;
    choose("Loop1"); // on: the menu shows the show's check marks

    QStringList items;
    bool loopShownOn = false;
    // Read and closed once open: the list's own menu waits in a loop of its own.
    QTimer::singleShot(50, this, [&] {
        // If no popup is open when the timer fires, items stays empty and the QTRY below fails.
        auto *open = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        if (!open)
            return;
        for (const QAction *item : open->actions())
            items << item->objectName();
        // Loop1 was turned on above, so a tray menu must show it checked while it is open.
        loopShownOn = action("Loop1")->isChecked();
        open->close();
    });
    // A mouse-reason event at local (2, 2) with the matching global position, as a right click
    // there would give.
    QContextMenuEvent click(QContextMenuEvent::Mouse, QPoint(2, 2),
                            target->mapToGlobal(QPoint(2, 2)));
    // sendEvent opens the menu from inside this call, which is why reading it has to come from the
    // timer.
    QApplication::sendEvent(target, &click);

    QTRY_VERIFY(!items.isEmpty());
    QCOMPARE(items.contains(QStringLiteral("Loop1")), trayMenu);
    QCOMPARE(items.contains(QStringLiteral("TimeLimit")), !trayMenu);
    // Loop's check mark is required only when the tray menu was the one that opened.
    QVERIFY(loopShownOn || !trayMenu);
}

void TestMainWindow::displayModeSelectorClamps_data()
{
    QTest::addColumn<int>("stored");
    QTest::addColumn<int>("selected");
    // Values below -1 clamp to -1 and values above the last index, 1, clamp to 1: stored 5 selects
    // 1 and launches Maximized, stored -7 selects -1 and launches NotChosen.
    QTest::addColumn<ShowMode>("mode"); // what the show launches with
    QTest::newRow("normal") << 0 << 0 << ShowMode::Normal;
    QTest::newRow("maximized") << 1 << 1 << ShowMode::Maximized;
    QTest::newRow("none") << -1 << -1 << ShowMode::NotChosen;
    QTest::newRow("far below") << -7 << -1 << ShowMode::NotChosen;
    QTest::newRow("beyond the last item") << 5 << 1 << ShowMode::Maximized;
}

void TestMainWindow::displayModeSelectorClamps()
{
    QFETCH(int, stored);
    QFETCH(int, selected);
    QFETCH(ShowMode, mode);
    auto *modes = m_window->findChild<RadioGroup *>(QStringLiteral("RadioGroup1"));
    // Selecting item 1 first means every row changes an existing choice; for -1 the check on item
    // 1 must go.
    modes->setItemIndex(1);
    modes->setItemIndex(stored);
    QCOMPARE(modes->itemIndex(), selected);
    // With -1 neither item is checked.
    QCOMPARE(modes->item(0)->isChecked(), selected == 0);
    QCOMPARE(modes->item(1)->isChecked(), selected == 1);
    // The controller follows the selector, so the mode it launches with matches the clamped index.
    QCOMPARE(m_window->showController().flags().showMode, mode);
}

void TestMainWindow::onlyTheListFollowsResizing()
{
    m_window->resize(500, 400);
    // The list, and under it the status line, across the window.
    const QRect list = m_window->findChild<QWidget *>(QStringLiteral("CheckListBox1"))->geometry();
    const QRect status = m_window->findChild<QLabel *>(QStringLiteral("StatusLine"))->geometry();
    // Only the list and the status line grow: 484 is 500 less a margin of 8 on each side.
    QCOMPARE(list.topLeft(), QPoint(8, 65));
    QCOMPARE(list.width(), 484);
    QCOMPARE(status.left(), 8);
    QCOMPARE(status.width(), 484);
    // bottom() is the last pixel row, so at height 400 the status line ends 4 pixels above the
    // window's bottom edge, row 399.
    QCOMPARE(status.bottom() + 4, 399);
    QVERIFY(list.bottom() < status.top());
    QVERIFY(status.height() > 0);
    // The buttons and the display mode keep the rects controls checked at 290 by 180.
    QCOMPARE(m_window->findChild<QWidget *>(QStringLiteral("Button6"))->geometry(),
             QRect(240, 39, 41, 20));
    QCOMPARE(m_window->findChild<QWidget *>(QStringLiteral("RadioGroup1"))->geometry(),
             QRect(120, 3, 159, 30));
}

void TestMainWindow::settingBringsWindowBack_data()
{
    QTest::addColumn<Qt::WindowState>("state");
    QTest::newRow("normal") << Qt::WindowNoState;
    QTest::newRow("maximized") << Qt::WindowMaximized;
    QTest::newRow("minimized") << Qt::WindowMinimized;
}

void TestMainWindow::settingBringsWindowBack()
{
    QFETCH(Qt::WindowState, state);
    m_window->setWindowState(state);
    // From any of the three states, after N5 the window is visible and neither minimized nor
    // maximized.
    choose("N5");
    QVERIFY(m_window->isVisible());
    QCOMPARE(m_window->windowState() & (Qt::WindowMinimized | Qt::WindowMaximized), 0);
}

void TestMainWindow::laterStartRestoresMinimizedWindow()
{
    m_window->showMaximized();
    // OR-ing in the minimized bit keeps the maximized bit, so the window is minimized from a
    // maximized state.
    m_window->setWindowState(m_window->windowState() | Qt::WindowMinimized);
    m_window->comeForward("token");
    QVERIFY(m_window->isVisible());
    QCOMPARE(m_window->windowState() & Qt::WindowMinimized, 0);
    // Restoring brings it back as it was before it was minimized.
    QVERIFY(m_window->windowState() & Qt::WindowMaximized);
}

void TestMainWindow::startIsDisabledDuringRunAndStopEnablesIt()
{
    const QString log = m_home.filePath(QStringLiteral("run.log"));
    const QString program = m_home.filePath(QStringLiteral("show.exe"));
    // The script appends one "ran" line to its own log and then sleeps 0.2 seconds.
    writeTestScript(program, "echo ran >> '" + log.toUtf8() + "'\nsleep 0.2\n");
    Playlist *list = &m_window->showController().playlist();
    list->append(program);
    // Only ticked entries are run.
    list->setTicked(0, true);
    auto *startButton = m_window->findChild<QPushButton *>(QStringLiteral("Button1"));
    auto *stopButton = m_window->findChild<QPushButton *>(QStringLiteral("Button2"));

    bool disabledDuringRun = false;
    bool enabledByStop = false;
    // Fires inside waitForRunEnd's event loop. Stop is clicked from there and its effect is read
    // after processEvents.
    QTimer::singleShot(300, this, [&] {
        disabledDuringRun = !startButton->isEnabled() && !action("N4")->isEnabled() &&
                            stopButton->isEnabled() && action("N3")->isEnabled();
        stopButton->click();
        QCoreApplication::processEvents();
        enabledByStop = startButton->isEnabled() && action("N4")->isEnabled();
    });
    startButton->click();
    QVERIFY(waitForRunEnd());

    QVERIFY(disabledDuringRun);
    QVERIFY(enabledByStop);
    // One line only: the program ran once in this run.
    QCOMPARE(readTestFile(log), QByteArray("ran\n"));
    QVERIFY(startButton->isEnabled());
    QVERIFY(action("N4")->isEnabled());
    // After the run the controller can start again.
    QVERIFY(m_window->showController().flags().runEnabled);
}

void TestMainWindow::nowPlayingIsShownWhileItRuns()
{
    const QString program = m_home.filePath(QStringLiteral("show.exe"));
    writeTestScript(program, "sleep 0.5\n");
    Playlist *list = &m_window->showController().playlist();
    list->append(QStringLiteral("/show/first.mp4"));
    list->append(program);
    // Entry 0 is not ticked, so only entry 1, the script, runs.
    list->setTicked(1, true);
    auto *trayIcon = m_window->findChild<QSystemTrayIcon *>(QStringLiteral("TrayIcon1"));

    int markDuring = -1;
    QString tipDuring;
    // 250 ms falls inside the script's 0.5-second sleep.
    QTimer::singleShot(250, this, [&] {
        markDuring = list->playingEntry();
        tipDuring = trayIcon->toolTip();
    });
    choose("N4");
    QVERIFY(waitForRunEnd());

    // playingEntry is the list index, counting the unticked entry before it.
    QCOMPARE(markDuring, 1);
    QCOMPARE(tipDuring, QStringLiteral("Lantora - show.exe"));

    // -1 means nothing is playing, and the tray tooltip falls back to the bare title.
    QCOMPARE(list->playingEntry(), -1);
    QCOMPARE(trayIcon->toolTip(), QStringLiteral("Lantora"));
    const QByteArray log = readTestFile(m_home.runLog());
    // Log lines are tab separated: the event, the entry's index, then its path.
    QVERIFY2(log.contains("\tlaunch\t1\t" + program.toUtf8()), log.constData());
    QVERIFY2(log.contains("\tend\t1\t" + program.toUtf8()), log.constData());
}

void TestMainWindow::statusLineSaysWhatTheShowDoes()
{
    const QString program = m_home.filePath(QStringLiteral("show.exe"));
    // exec replaces the shell with the sleep, so the entry runs for 30 seconds unless it is ended.
    writeTestScript(program, "exec sleep 30\n");
    ShowController &show = m_window->showController();
    show.playlist().append(program);
    show.playlist().setTicked(0, true);
    // A 90-second limit shows as minutes and seconds, so the time left starts with "1:" while more
    // than 60 seconds remain.
    show.playlist().setTimeLimit(0, std::chrono::seconds(90));
    auto *line = m_window->findChild<QLabel *>(QStringLiteral("StatusLine"));
    auto *trayIcon = m_window->findChild<QSystemTrayIcon *>(QStringLiteral("TrayIcon1"));
    QCOMPARE(line->text(), QStringLiteral("停止中"));

    choose("N4");
    QTRY_VERIFY2(line->text().startsWith(QStringLiteral("実行中 1: show.exe ・ 残り 1:")),
                 qPrintable(line->text()));
    QVERIFY2(trayIcon->toolTip().startsWith(QStringLiteral("Lantora - show.exe\n残り 1:")),
             qPrintable(trayIcon->toolTip()));
    // The time left counts down by itself.
    const QString before = line->text();
    // Within 3 seconds the shown time left must change at least once.
    QTRY_VERIFY_WITH_TIMEOUT(line->text() != before, 3000);

    choose("N3");
    // After N3 the status line takes another prefix and still shows the entry and the time left.
    QVERIFY2(line->text().startsWith(QStringLiteral("この項目の後で停止 1: show.exe ・ 残り ")),
             qPrintable(line->text()));
    QVERIFY(trayIcon->toolTip().contains(QStringLiteral("\nこの項目の後で停止\n")));
    // Skip1 ends the running entry; with N3 chosen before it, the run then ends.
    choose("Skip1");
    QVERIFY(waitForRunEnd());
    QCOMPARE(line->text(), QStringLiteral("停止中"));
    QCOMPARE(trayIcon->toolTip(), QStringLiteral("Lantora"));
}

void TestMainWindow::aboutShowsFreshBoxEachTime()
{
    QStringList shown;
    // Two rounds show that the second box is a new AboutBox, not one left over.
    for (int i = 0; i < 2; ++i) {
        whenModalOpens(m_window, [&](QWidget *box) {
            shown << QLatin1String(box->metaObject()->className());
            // accept closes the dialog so the modal loop returns to choose.
            qobject_cast<QDialog *>(box)->accept();
        });
        choose("about1");
        // Closed and gone: no box is left behind.
        QVERIFY(m_window->findChildren<QDialog *>().isEmpty());
    }
    QCOMPARE(shown, (QStringList{"AboutBox", "AboutBox"}));
}

void TestMainWindow::shortMessageLeavesRoomForCaption()
{
    int width = 0;
    whenModalOpens(m_window, [&](QWidget *box) {
        width = box->width();
        box->close();
    });
    // Opens an information box whose message is far shorter than its caption, the title "Lantora".
    showMessageBox(QMessageBox::Information, QStringLiteral("Error"));
    // The caption, and beside it the title bar's icon and three buttons.
    const QFontMetrics title(QApplication::font("QMdiSubWindowTitleBar"));
    // For example, a caption 50 pixels wide needs a box of at least 50 + 96 = 146 pixels.
    QVERIFY2(width >= title.horizontalAdvance(QStringLiteral("Lantora")) + 4 * 24,
             qPrintable(QString::number(width)));
}

void TestMainWindow::closeCleansUpWritesSettingsThenEnds()
{
    Playlist *list = &m_window->showController().playlist();
    list->append(QStringLiteral("/show/a.exe"));
    list->append(QStringLiteral("/show/b.mp4"));
    list->setTicked(1, true);
    m_window->findChild<RadioGroup *>(QStringLiteral("RadioGroup1"))->setItemIndex(1);
    choose("Loop1");
    choose("Unattended");
    // Written after start-up, so only the close's own cleanup can remove it.
    writeTestFile(m_home.filePath(QStringLiteral("late.swf")), "flash");
    // The run log keeps lines from earlier tests, so the count is taken first and compared
    // afterwards.
    const qsizetype quitsBefore = quitsLogged();

    choose("N1"); // Quit closes as the close button does

    QVERIFY(!QFile::exists(m_home.filePath(QStringLiteral("late.swf"))));
    const QByteArray ini = readTestFile(m_home.iniFile());
    // ItemIdx=1 comes from the display mode, ItemNum=2 from the two entries, and PrgPath0/PrgPath1
    // hold each entry's tick, 0 or 1, not its path. Every line ends in CRLF.
    for (const char *line : {"ItemIdx=1\r\n", "Loop=1\r\n", "Unattended=1\r\n", "ItemNum=2\r\n",
                             "PrgPath0=0\r\n", "PrgPath1=1\r\n"})
        QVERIFY2(ini.contains(line), line);
    // The list file starts with a UTF-8 byte order mark and holds one path per CRLF line, in list
    // order.
    QCOMPARE(readTestFile(m_home.listFile()),
             QByteArray("\xEF\xBB\xBF/show/a.exe\r\n/show/b.mp4\r\n"));
    // Exactly one quit line is added per close.
    QCOMPARE(quitsLogged(), quitsBefore + 1);
    QVERIFY(m_window->isEnding());
    QVERIFY(!m_window->isVisible());
}

void TestMainWindow::showOptionsSurviveCloseAndRestart()
{
    QVERIFY(!m_window->showController().flags().seamless);
    choose("ShowBackdrop");
    choose("NextAtOnce");
    // NextAtOnce turns seamless on, which the INI stores as Seamless=1; ShowBackdrop is stored as
    // Backdrop=1.
    QVERIFY(m_window->showController().flags().seamless);

    // A run on a desktop that cannot keep a window below the others (here, no
    // window system at all) goes without a backdrop.
    const QString program = m_home.filePath(QStringLiteral("show.exe"));
    writeTestScript(program, "sleep 0.2\n");
    Playlist *list = &m_window->showController().playlist();
    list->append(program);
    list->setTicked(0, true);
    bool backdropShown = true;
    // 100 ms falls inside the script's 0.2-second sleep; a top-level widget named Backdrop would
    // mean one was shown.
    QTimer::singleShot(100, this, [&] {
        const QWidgetList windows = QApplication::topLevelWidgets();
        backdropShown = std::any_of(windows.cbegin(), windows.cend(), [](QWidget *window) {
            return window->objectName() == QLatin1String("Backdrop");
        });
    });
    choose("N4");
    QVERIFY(waitForRunEnd());
    QVERIFY(!backdropShown);

    choose("N1");
    const QByteArray ini = readTestFile(m_home.iniFile());
    QVERIFY2(ini.contains("Backdrop=1\r\n") && ini.contains("Seamless=1\r\n"), ini.constData());

    // The new window reads the settings files the close just wrote; cleanup ends this new one.
    delete m_window;
    m_window = WindowTestHome::startWindow();
    QVERIFY(action("ShowBackdrop")->isChecked());
    QVERIFY(action("NextAtOnce")->isChecked());
    QVERIFY(m_window->showController().flags().seamless);
}

void TestMainWindow::timeLimitsSurviveCloseAndRestart()
{
    using namespace std::chrono_literals;
    Playlist *list = &m_window->showController().playlist();
    list->append(QStringLiteral("/show/a.exe"));
    list->append(QStringLiteral("/show/b.mp4"));
    list->setTimeLimit(1, 90s);

    choose("N1");
    const QByteArray ini = readTestFile(m_home.iniFile());
    // Each entry stores its limit in whole seconds, 0 for none, so 90s is written as PrgTime1=90.
    QVERIFY2(ini.contains("PrgTime0=0\r\nPrgTime1=90\r\n"), ini.constData());

    delete m_window;
    m_window = WindowTestHome::startWindow();
    // The old pointer went with the deleted window, so the playlist is fetched from the new one.
    list = &m_window->showController().playlist();
    QCOMPARE(list->timeLimit(0), 0s);
    QCOMPARE(list->timeLimit(1), 90s);
}

// Skip ends the entry that runs; the run goes on with the next ticked one.
void TestMainWindow::skipGoesOnWithTheNextEntry()
{
    const QString started = m_home.filePath(QStringLiteral("endless-started"));
    const QString marker = m_home.filePath(QStringLiteral("next-ran"));
    const QString endless = m_home.filePath(QStringLiteral("endless.exe"));
    const QString next = m_home.filePath(QStringLiteral("next.exe"));
    // The first script leaves a marker once it runs and then sleeps for ten minutes, so only a
    // skip can end it in time.
    writeTestScript(endless, "touch '" + started.toUtf8() + "'\nexec sleep 600\n");
    writeTestScript(next, "touch '" + marker.toUtf8() + "'\n");
    Playlist *list = &m_window->showController().playlist();
    list->append(endless);
    list->append(next);
    list->setTicked(0, true);
    list->setTicked(1, true);

    choose("Skip1"); // nothing runs: nothing happens
    QTimer skipOnceStarted;
    // Polls every 50 ms and skips only once the first entry has really started, then stops so it
    // skips once.
    connect(&skipOnceStarted, &QTimer::timeout, this, [&] {
        if (QFile::exists(started)) {
            skipOnceStarted.stop();
            choose("Skip1");
        }
    });
    skipOnceStarted.start(50);
    choose("N4");
    QVERIFY(waitForRunEnd());
    // The marker proves the second ticked entry ran after the skip.
    QVERIFY(QFile::exists(marker));
}

void TestMainWindow::storedBoundsFitTheDesktop_data()
{
    // The test screen is 800 x 800.
    QTest::addColumn<QByteArray>("stored");
    QTest::addColumn<QRect>("shown");
    QTest::newRow("fits: exactly as stored")
        << QByteArray("Left=10\r\nTop=20\r\nWidth=640\r\nHeight=480") << QRect(10, 20, 640, 480);
    QTest::newRow("huge size") << QByteArray("Left=100\r\nTop=100\r\nWidth=100000\r\nHeight=100000")
                               << QRect(100, 100, 800, 800);
    // INT_MAX in both fields still comes out as the screen's 800 by 800, with no overflow into a
    // negative size.
    QTest::newRow("largest size") << QByteArray(
                                         "Left=0\r\nTop=0\r\nWidth=2147483647\r\nHeight=2147483647")
                                  << QRect(0, 0, 800, 800);
    // (800 - 300) / 2 = 250 and (800 - 200) / 2 = 300: the window keeps its size and lands centred
    // on the screen.
    QTest::newRow("far off the screen")
        << QByteArray("Left=-5000\r\nTop=-5000\r\nWidth=300\r\nHeight=200")
        << QRect(250, 300, 300, 200);
}

void TestMainWindow::storedBoundsFitTheDesktop()
{
    QFETCH(QByteArray, stored);
    QFETCH(QRect, shown);
    // Only the [Window] section is stored, so every other setting is at its default.
    writeTestFile(m_home.iniFile(), "[Window]\r\n" + stored + "\r\n");

    // A separate window, started directly, that reads the INI file written above.
    MainWindow form;
    form.startUp();
    QCOMPARE(QRect(form.pos(), form.size()), shown);

    // The close stores what the window was given.
    QVERIFY(form.close());
    const QByteArray ini = readTestFile(m_home.iniFile());
    const QByteArray bounds =
        QStringLiteral("[Window]\r\nLeft=%1\r\nTop=%2\r\nWidth=%3\r\nHeight=%4\r\n")
            .arg(shown.x())
            .arg(shown.y())
            .arg(shown.width())
            .arg(shown.height())
            .toUtf8();
    // The [Window] section comes first and holds the shown bounds, not the stored ones.
    QVERIFY2(ini.startsWith(bounds), ini.constData());
}

void TestMainWindow::failedWriteAsksWhetherToQuitWithoutSaving_data()
{
    QTest::addColumn<QString>("failure");
    QTest::addColumn<bool>("fromTray");
    QTest::addColumn<QMessageBox::StandardButton>("answer");
    QTest::addColumn<bool>("quitAgainMeanwhile");
    // The columns give how the write fails, whether Quit comes from the tray menu, the button that
    // answers the question, and whether another quit arrives while it is open.
    QTest::newRow("folder in the INI file's place, stay")
        << "folder in place" << false << QMessageBox::No << false;
    QTest::newRow("folder in the INI file's place, quit")
        << "folder in place" << false << QMessageBox::Yes << false;
    QTest::newRow("disk full, Quit from the tray, stay")
        << "full" << true << QMessageBox::No << false;
    QTest::newRow("disk full, Quit from the tray, quit")
        << "full" << true << QMessageBox::Yes << false;
    // Closed from the title bar, then a quit request (`lantora --quit`, the
    // tray) while the question is open.
    QTest::newRow("quit asked again during the question, stay")
        << "full" << false << QMessageBox::No << true;
    QTest::newRow("quit asked again during the question, quit")
        << "full" << false << QMessageBox::Yes << true;
}

void TestMainWindow::failedWriteAsksWhetherToQuitWithoutSaving()
{
    QFETCH(QString, failure);
    QFETCH(bool, fromTray);
    QFETCH(QMessageBox::StandardButton, answer);
    QFETCH(bool, quitAgainMeanwhile);
    const bool folderInPlace = failure == QLatin1String("folder in place");
    // The stored INI and list files that a failed write must leave as they were.
    const QByteArray storedIni = "[WBCondition]\r\nItemNum=1\r\nPrgPath0=1\r\n";
    const QByteArray storedList = "\xEF\xBB\xBF/show/kept.exe\r\n";
    // A folder where the INI file should be: no write can replace it, root or not.
    if (folderInPlace)
        QVERIFY(QDir().mkpath(m_home.iniFile()));
    else
        writeTestFile(m_home.iniFile(), storedIni);
    writeTestFile(m_home.listFile(), storedList);
    // Enough to go past the size limit.
    Playlist *list = &m_window->showController().playlist();
    // 500 entries give an INI file longer than the 4096-byte limit used below.
    for (int i = 0; i < 500; ++i)
        list->append(QStringLiteral("/show/program.exe"));

    QString question;
    QStringList buttons;
    bool questionStood = true;
    bool windowKeptDuringQuestion = true;
    whenModalOpens(m_window, [&](QWidget *dialog) {
        auto *box = qobject_cast<QMessageBox *>(dialog);
        question = box->text();
        for (QAbstractButton *button : box->buttons())
            buttons << button->text();
        // No, staying, is the default button, so pressing Enter keeps the settings.
        QCOMPARE(box->defaultButton(), box->button(QMessageBox::No));
        if (quitAgainMeanwhile) {
            // A second quit while the question is open; its events run before the state is read.
            m_window->requestQuit();
            QCoreApplication::processEvents();
            // The open question stands for the later request too.
            questionStood = QApplication::activeModalWidget() == dialog;
            // A null native handle would mean the window was torn down while the question was
            // open.
            windowKeptDuringQuestion = m_window->windowHandle()->handle() != nullptr;
        }
        box->button(answer)->click();
    });
    {
        // In the folder case there is no size limit, so the failure comes from the folder alone;
        // the braces end the limit before the checks and the later close.
        const FileSizeLimit limit(folderInPlace ? RLIM_INFINITY : 4096);
        if (fromTray) {
            choose("N1");
        } else if (quitAgainMeanwhile) {
            // The window manager's close button, which comes to the window itself.
            QCloseEvent close;
            // Sent to the QWindow, the way the window manager's close arrives, not to the widget.
            QCoreApplication::sendEvent(m_window->windowHandle(), &close);
        } else {
            m_window->close();
        }
    }

    // As the box gives it: in Japanese where the system has the words.
    const QString reason = shownErrorText(folderInPlace ? EISDIR : EFBIG);
    // The question names the INI file, then repeats the path with the system's reason, then asks
    // whether to quit without saving.
    QCOMPARE(question, QStringLiteral("%1 に書き込めません\n%1: %2\n\n保存せずに終了しますか?")
                           .arg(m_home.iniFile(), reason));
    // Sorted, so the comparison holds whatever order the box lays its buttons in.
    buttons.sort();
    QCOMPARE(buttons, (QStringList{"いいえ(&N)", "はい(&Y)"}));
    // The failure is shown only as the question, never as a reported error.
    QVERIFY(RecordingApplication::instance()->errors.isEmpty());
    QVERIFY(questionStood);
    QVERIFY(windowKeptDuringQuestion);
    // Either way the stored files are as they were.
    QCOMPARE(QFileInfo(m_home.iniFile()).isDir(), folderInPlace);
    if (!folderInPlace)
        QCOMPARE(readTestFile(m_home.iniFile()), storedIni);
    QCOMPARE(readTestFile(m_home.listFile()), storedList);
    // Only regular and hidden files count: the list file alone when the INI path is a folder,
    // otherwise the INI and list files, with no temporary file left behind.
    QCOMPARE(QDir(m_home.settingsFolder()).entryList(QDir::Files | QDir::Hidden).size(),
             folderInPlace ? 1 : 2);
    // Yes ends the window and hides it; No keeps it shown.
    QCOMPARE(m_window->isEnding(), answer == QMessageBox::Yes);
    QCOMPARE(m_window->isVisible(), answer == QMessageBox::No);
    if (answer == QMessageBox::Yes)
        return;
    QVERIFY(m_window->windowHandle()->handle());

    // Staying, a later close tries again.
    QVERIFY(QDir(m_home.iniFile()).removeRecursively() || !folderInPlace);
    // With the folder gone and the limit out of scope, the retry writes all 500 entries.
    QVERIFY(m_window->close());
    QVERIFY(readTestFile(m_home.iniFile()).contains("ItemNum=500\r\n"));
    QVERIFY(m_window->isEnding());
}

void TestMainWindow::setUpReachesTheDiskSoon_data()
{
    QTest::addColumn<QString>("change");
    // The text that must turn up in the file; only the "add" row looks in the list file.
    QTest::addColumn<QByteArray>("written"); // into the INI file, or the list file
    QTest::newRow("entry added") << "add" << QByteArray("/show/added.mp4\r\n");
    QTest::newRow("tick") << "tick" << QByteArray("PrgPath0=1\r\n");
    QTest::newRow("time limit") << "limit" << QByteArray("PrgTime0=90\r\n");
    QTest::newRow("Loop") << "Loop1" << QByteArray("Loop=1\r\n");
    QTest::newRow("an option") << "Unattended" << QByteArray("Unattended=1\r\n");
    QTest::newRow("an option on by default") << "KeepAwake" << QByteArray("KeepAwake=0\r\n");
    QTest::newRow("backdrop") << "ShowBackdrop" << QByteArray("Backdrop=1\r\n");
    QTest::newRow("display mode") << "mode" << QByteArray("ItemIdx=1\r\n");
    // days.at(0) is stored under the key Mon.
    QTest::newRow("opening hours") << "hours" << QByteArray("Mon=09:00-18:00\r\n");
}

// A power cut after the set-up keeps it: each change is written a moment
// later, without a close.
void TestMainWindow::setUpReachesTheDiskSoon()
{
    QFETCH(QString, change);
    QFETCH(QByteArray, written);
    Playlist &list = m_window->showController().playlist();
    list.append(QStringLiteral("/show/first.exe"));
    // The first entry's write has reached the disk, so the change below must cause another write.
    QVERIFY(QTest::qWaitFor([this] { return QFile::exists(m_home.listFile()); }, 5000));

    if (change == QLatin1String("add")) {
        list.append(QStringLiteral("/show/added.mp4"));
    } else if (change == QLatin1String("tick")) {
        list.setTicked(0, true);
    } else if (change == QLatin1String("limit")) {
        list.setTimeLimit(0, std::chrono::seconds(90));
    } else if (change == QLatin1String("mode")) {
        // The second button of the display mode is item 1, stored as ItemIdx=1.
        m_window->findChild<RadioGroup *>(QStringLiteral("RadioGroup1"))
            ->findChildren<QAbstractButton *>()
            .at(1)
            ->click();
    } else if (change == QLatin1String("hours")) {
        ScheduleTexts hours;
        hours.days.at(0) = QStringLiteral("09:00-18:00");
        m_window->showController().setSchedule(hours);
    } else {
        // The remaining rows name menu items.
        choose(qPrintable(change));
    }

    const QString file = change == QLatin1String("add") ? m_home.listFile() : m_home.iniFile();
    // The file is read again on each try, for up to 5 seconds, and its content is shown if it
    // never matches.
    QTRY_VERIFY2_WITH_TIMEOUT(readTestFile(file).contains(written), readTestFile(file).constData(),
                              5000);
}

void TestMainWindow::failedSaveIsShownOnceAndTriedAgain()
{
    // A folder where the INI file should be: no write can replace it.
    QVERIFY(QDir().mkpath(m_home.iniFile()));
    QStringList shown;
    // Arms a handler that records the box's text and closes it, so each armed box is counted once.
    const auto answerEach = [&] {
        whenModalOpens(m_window, [&](QWidget *dialog) {
            shown << qobject_cast<QMessageBox *>(dialog)->text();
            qobject_cast<QMessageBox *>(dialog)->accept();
        });
    };
    answerEach();
    choose("Loop1");
    // The first failed write brings up exactly one box, within 5 seconds.
    QTRY_COMPARE_WITH_TIMEOUT(shown.size(), 1, 5000);
    QVERIFY2(shown.first().startsWith(m_home.iniFile() + QStringLiteral(" に書き込めません")),
             qPrintable(shown.first()));

    // The next change tries again, without a second box.
    answerEach();
    choose("Unattended");
    // Two seconds leave room for another write attempt; the count must still be 1.
    QTest::qWait(2000);
    QCOMPARE(shown.size(), 1);

    // Mended, the next change is written.
    QVERIFY(QDir(m_home.iniFile()).removeRecursively());
    choose("NextAtOnce");
    QTRY_VERIFY_WITH_TIMEOUT(readTestFile(m_home.iniFile()).contains("Seamless=1\r\n"), 5000);
    // Unattended=1, from the change whose write failed, is written along with the new change.
    QVERIFY(readTestFile(m_home.iniFile()).contains("Unattended=1\r\n"));
}

void TestMainWindow::closeWaitsForCleanupStillRunning()
{
    QDir many(m_home.filePath(QStringLiteral("many")));
    // 2000 files in 20 folders keep the cleanup busy past the close.
    for (int folder = 0; folder < 20; ++folder) {
        const QString name = QString::number(folder);
        QVERIFY(many.mkpath(name));
        for (int file = 0; file < 100; ++file)
            writeTestFile(many.filePath(name + QStringLiteral("/%1.swf").arg(file)), "flash");
    }
    MainWindow form;
    form.startUp();
    // The cleanup is started by startUp and is still running when the close begins.
    auto *cleanup = form.findChild<TempSwfCleanup *>();
    QVERIFY(cleanup->isRunning());
    bool settingsWrittenBeforeCleanupEnded = false;
    // Records whether the INI file already existed when the cleanup ended; it must not have.
    connect(cleanup, &TempSwfCleanup::finished, this,
            [&] { settingsWrittenBeforeCleanupEnded = QFile::exists(m_home.iniFile()); });
    bool eventsHandled = false;
    // A zero timer fires only if the event loop runs while the close waits.
    QTimer::singleShot(0, this, [&] { eventsHandled = true; });

    QVERIFY(form.close());

    QVERIFY(!cleanup->isRunning());
    QVERIFY(!settingsWrittenBeforeCleanupEnded);
    QVERIFY(QFile::exists(m_home.iniFile()));
    QVERIFY(eventsHandled); // the window kept answering while the close waited
    QDirIterator left(many.path(), {QStringLiteral("*.swf")}, QDir::Files,
                      QDirIterator::Subdirectories);
    // Every .swf file in every subfolder is gone.
    QVERIFY(!left.hasNext());
}

void TestMainWindow::failedStartupKeepsStoredList()
{
    const QByteArray storedIni =
        "[WBCondition]\r\nLoop=1\r\nUnattended=1\r\nItemNum=1\r\nPrgPath0=1\r\n";
    // These bytes are not valid UTF-8, so reading the list must fail.
    const QByteArray storedList = "/show/\xff\xfe broken.exe\r\n";
    writeTestFile(m_home.iniFile(), storedIni);
    writeTestFile(m_home.listFile(), storedList);

    MainWindow form;
    try {
        form.startUp();
        QFAIL("a list file that is not UTF-8 must be reported");
    } catch (const AppError &error) {
        // The error names the list file.
        QVERIFY2(error.message().contains(m_home.listFile()), qPrintable(error.message()));
    }
    QVERIFY(!form.startupCompleted());
    QVERIFY(!form.isVisible());

    form.close();

    // The list file that could not be read is never overwritten.
    QCOMPARE(readTestFile(m_home.listFile()), storedList);
    const QByteArray ini = readTestFile(m_home.iniFile());
    QVERIFY(ini.contains("Loop=1\r\nUnattended=1\r\nItemNum=1\r\nPrgPath0=1\r\n"));
    // The stored settings keep their values, and the close adds a [Window] section beginning with
    // Left=100.
    QVERIFY(ini.contains("[Window]\r\nLeft=100\r\n"));
}

void TestMainWindow::failedStartupShowsWindowWithoutNotificationArea()
{
    // Without a notification area the window must show itself, so this test only makes sense
    // there.
    if (QSystemTrayIcon::isSystemTrayAvailable())
        QSKIP("the test screen has a notification area");
    writeTestFile(m_home.listFile(), "/show/\xff\xfe broken.exe\r\n");
    RecordingApplication *app = RecordingApplication::instance();
    app->errors.clear();
    MainWindow form;
    bool shownWithError = true;
    // Runs while the application reports the error, capturing whether the window was already
    // visible at that moment.
    app->whileReporting = [&] { shownWithError = form.isVisible(); };

    app->startUp(form);
    // Reset before the local form and flag go out of scope, since the hook holds references to
    // both.
    app->whileReporting = nullptr;

    // startUp through the application catches the failure and records exactly one error naming the
    // list file.
    QCOMPARE(app->errors.size(), 1);
    QVERIFY2(app->errors.constFirst().contains(m_home.listFile()),
             qPrintable(app->errors.constFirst()));
    // Shown after the error, not with it.
    QVERIFY(!shownWithError);
    QVERIFY(form.isVisible());
    QVERIFY(!form.startupCompleted());
}

void TestMainWindow::sessionEndWritesSettingsAsACloseDoes_data()
{
    QTest::addColumn<QString>("state");
    QTest::newRow("started") << "started";
    QTest::newRow("start-up failed part-way") << "failed start-up";
    QTest::newRow("settings cannot be written") << "write fails";
}

void TestMainWindow::sessionEndWritesSettingsAsACloseDoes()
{
    QFETCH(QString, state);
    const QByteArray storedList = "/show/\xff\xfe broken.exe\r\n";
    // The unreadable list makes start-up fail part-way.
    if (state == QLatin1String("failed start-up"))
        writeTestFile(m_home.listFile(), storedList);
    if (state == QLatin1String("write fails"))
        QVERIFY(QDir().mkpath(m_home.iniFile()));
    MainWindow form;
    RecordingApplication::instance()->startUp(form);
    Playlist *list = &form.showController().playlist();
    list->append(QStringLiteral("/show/added.exe"));
    list->setTicked(0, true);
    writeTestFile(m_home.filePath(QStringLiteral("late.swf")), "flash");
    // Cleared so only errors from the session end are counted.
    RecordingApplication::instance()->errors.clear();
    const qsizetype quitsBefore = quitsLogged();

    // endSession comes first, then the close the desktop sends as the session goes.
    form.endSession();
    // The desktop closes the windows as the session goes.
    QVERIFY(form.close());
    QCOMPARE(quitsLogged(), quitsBefore + 1);

    // Nothing asked, nothing shown: nobody is there to answer.
    QVERIFY(RecordingApplication::instance()->errors.isEmpty());
    QVERIFY(!QFile::exists(m_home.filePath(QStringLiteral("late.swf"))));
    QVERIFY(form.isEnding());
    const QByteArray ini = readTestFile(m_home.iniFile());
    if (state == QLatin1String("started")) {
        QVERIFY2(ini.contains("ItemNum=1\r\nPrgPath0=1\r\n"), ini.constData());
        QCOMPARE(readTestFile(m_home.listFile()), QByteArray("\xEF\xBB\xBF/show/added.exe\r\n"));
    } else if (state == QLatin1String("failed start-up")) {
        // After a failed start-up only the window bounds are written; the list settings are left
        // out and the list file keeps its bytes.
        QVERIFY2(ini.startsWith("[Window]\r\nLeft=100\r\n"), ini.constData());
        QVERIFY(!ini.contains("ItemNum"));
        QCOMPARE(readTestFile(m_home.listFile()), storedList);
    } else {
        // When writing fails the INI path stays a folder and no list file appears.
        QVERIFY(QFileInfo(m_home.iniFile()).isDir());
        QVERIFY(!QFile::exists(m_home.listFile()));
    }
}

namespace {
// One shown entry, its text and tick; the defaulted == lets QCOMPARE compare whole lists of them.
struct ShownEntry
{
    QString text;
    bool ticked;
    bool operator==(const ShownEntry &) const = default;
};

// Found by QCOMPARE for its failure message.
char *toString(const ShownEntry &entry)
{
    // A ticked entry prints with a leading "*", so a failure shows both text and tick.
    return QTest::toString((entry.ticked ? QStringLiteral("*") : QString()) + entry.text);
}

QList<ShownEntry> shownEntries(const MainWindow &form)
{
    const Playlist *list = &form.showController().playlist();
    QList<ShownEntry> entries;
    // Reads every entry in list order from the controller's playlist.
    for (int i = 0; i < list->count(); ++i)
        entries.append({list->text(i), list->isTicked(i)});
    return entries;
}
} // namespace

// A list far longer than any test list: read whole, edited in the middle and at
// both ends, and written back exactly.
void TestMainWindow::longListIsLoadedEditedAndSaved()
{
    // Every third entry, index 0, 3, 6 and so on, is ticked, and every name holds non-ASCII text
    // and its index.
    constexpr int Count = 20000;
    QList<ShownEntry> expected;
    QByteArray listBytes = "\xEF\xBB\xBF";
    // ItemNum and one PrgPath line per entry, each 1 or 0 to match the tick.
    QByteArray ini = "[WBCondition]\r\nItemNum=" + QByteArray::number(Count) + "\r\n";
    for (int i = 0; i < Count; ++i) {
        expected.append({QStringLiteral("/show/デモ%1.exe").arg(i), i % 3 == 0});
        listBytes += expected.last().text.toUtf8() + "\r\n";
        ini += "PrgPath" + QByteArray::number(i) + (i % 3 == 0 ? "=1\r\n" : "=0\r\n");
    }
    writeTestFile(m_home.iniFile(), ini);
    writeTestFile(m_home.listFile(), listBytes);

    auto form = std::make_unique<MainWindow>();
    form->startUp();
    // All 20000 entries, with their ticks, are shown after start-up.
    QCOMPARE(shownEntries(*form), expected);

    auto *list = form->findChild<CheckListBox *>(QStringLiteral("CheckListBox1"));
    const auto press = [&form](const char *button) {
        form->findChild<QPushButton *>(QLatin1String(button))->click();
        QCoreApplication::processEvents();
    };
    // Selects entry 10000, in the middle of the list.
    list->setCurrentIndex(list->model()->index(10000, 0));
    press("Button3"); // UP: 10000 and 9999 change places, the selection follows
    expected.swapItemsAt(10000, 9999);
    press("Button4"); // DOWN twice: back, and one further
    press("Button4");
    expected.swapItemsAt(9999, 10000);
    expected.swapItemsAt(10000, 10001);
    // Del removes the selection at 10001; the second press removes entry 0.
    press("Button5"); // Del of the selected entry, then of the first one
    expected.removeAt(10001);
    press("Button5");
    expected.removeFirst();
    // After the two removals 19998 entries remain, so index Count - 3, 19997, is the last one.
    list->setCurrentIndex(list->model()->index(Count - 3, 0));
    press("Button4"); // DOWN on the last entry does nothing
    press("Button5");
    expected.removeLast();
    // The list now holds 19997 entries.
    QCOMPARE(shownEntries(*form), expected);

    // The close writes the edited list; the new window must read back the same entries and ticks.
    QVERIFY(form->close());
    form = std::make_unique<MainWindow>();
    form->startUp();
    QCOMPARE(shownEntries(*form), expected);
    listBytes = "\xEF\xBB\xBF";
    for (const ShownEntry &entry : expected)
        listBytes += entry.text.toUtf8() + "\r\n";
    // The list file holds exactly the edited entries, one CRLF line each, after the byte order
    // mark.
    QCOMPARE(readTestFile(m_home.listFile()), listBytes);
}

LANTORA_TEST_MAIN(TestMainWindow)
#include "tst_main_window.moc"
