#pragma once

#include "run/RunEvent.h"
#include "run/RunFlags.h"
#include "run/RunStatus.h"
#include "schedule/OpeningHours.h"
#include "ui/ErrorReporter.h"

#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class Backdrop;
class ItemLauncher;
class LaunchMessages;
class QAction;
class QMenu;
class QMimeData;
class QSystemTrayIcon;
class RunLog;
class RunSequence;
class Scheduler;
class SettingsStore;
class ShutdownSequence;
class TempSwfCleanup;
struct WindowBounds;
class WallClock;

namespace Ui {
class MainWindow;
}

// The main window: the list of entries, the display mode, the run buttons and
// the list-editing buttons, with the notification-area icon and its menu. It
// follows the run (the entry that runs is marked) and hands its events to the
// run log.
class MainWindow : public QWidget, private RunObserver
{
    Q_OBJECT

public:
    explicit MainWindow(QWidget *parent = nullptr);
    ~MainWindow() override;

    // Start-up: reads the settings and the list, shows the window, then cleans up.
    void startUp();
    // After a start-up that failed part-way the window stays hidden, for the
    // notification area's Lantora設定 command to show; where there is no
    // notification area, this shows it.
    void revealAfterFailedStartUp();

    // A later start of the program asked this instance to come forward.
    void comeForward(const QByteArray &activationToken);
    // A script's commands: the Start, Stop, 次へ and Quit actions of the buttons
    // and the menu, run from the event loop.
    void requestStart();
    void requestStop();
    void requestSkip();
    void requestQuit();
    RunStatus runStatus() const;
    // The desktop session asks whether it may end: clean up, as a close would.
    void querySessionEnd();
    // The desktop session is ending: clean up, write the settings as a close
    // does, and go.
    void endSession();

    bool startupCompleted() const { return m_startupCompleted; }
    // From the start of a close (or the end of the session) until the program ends.
    bool isClosing() const;
    bool isEnding() const;
    const RunFlags &runFlags() const { return m_flags; }
    // The opening hours' part of a status line: "schedule=on next=… start|end" or "schedule=off".
    QString scheduleStatus() const;

protected:
    void closeEvent(QCloseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    void createActions();
    void createTrayIcon();
    void runEvent(const RunEvent &event) override;

    // Every handler of the window is connected here. It runs from the event
    // loop, once the widget that sent the signal is done with its own event, and
    // the error it raises is reported here, never passed to Qt's event dispatch.
    template <typename Sender, typename Signal, typename Handler>
    void connectHandler(Sender *sender, Signal signal, Handler handler)
    {
        connect(
            sender, signal, this,
            [this, handler] { runHandler([this, handler] { std::invoke(handler, this); }); },
            Qt::QueuedConnection);
    }

    // The stored bounds, fitted to the desktop as it is now.
    void setBounds(const WindowBounds &stored);
    void bringToFront();
    // Appends the paths as unticked entries; returns those refused.
    QStringList appendPaths(const QStringList &paths);
    void showRefusedPaths(QStringList paths);
    // The first steps of every end: the temporary-file cleanup, then its wait.
    void finishCleanup();
    // Deletes the temporary files left in the folder, on a worker thread.
    void cleanUpTempFiles(const QString &folder);
    // Writes the settings; throws AppError when they cannot be written.
    void writeSettings();
    // The Lantora設定 command: the window in its normal state, in front.
    void showWindow();
    // Start and Stop from the buttons, the menu or a script, as opposed to the
    // opening hours.
    void startByHand();
    void stopByHand();
    // Quit: a close, which ends the program.
    void quit();
    void showAbout();
    void skipEntry();
    void editTimeLimit();
    void editSchedule();
    void applySchedule();
    void startBySchedule();
    void endBySchedule();
    void updateTrayToolTip();
    // Each option's menu item, applied to the run; also at start-up.
    void applyLoop();
    void applyBackdrop();
    void applyNextAtOnce();
    void applyUnattended();
    void applyAutostart();
    // UP, DOWN and Del act on the selected entry, else on the first one.
    void moveUp();
    void moveDown();
    void deleteEntry();
    void clearAll();
    void addEntry();
    void addDroppedFiles(const QMimeData *drop);

    std::unique_ptr<Ui::MainWindow> m_ui;
    // The actions, shared by the buttons and the tray menu.
    QAction *m_showWindowAction;
    QAction *m_startAction;
    QAction *m_stopAction;
    QAction *m_quitAction;
    QAction *m_aboutAction;
    QAction *m_skipAction;
    QAction *m_timeLimitAction;
    QAction *m_scheduleAction;
    QMenu *m_trayMenu;
    QAction *m_loop;
    QAction *m_showBackdrop;
    QAction *m_nextAtOnce;
    QAction *m_unattended;
    QAction *m_autostart;
    QSystemTrayIcon *m_trayIcon;

    TempSwfCleanup *m_cleanup;
    std::unique_ptr<SettingsStore> m_settings;
    QString m_applicationPath;
    QString m_dataPath;
    QString m_lastChosenFile;
    ScheduleTexts m_scheduleTexts;
    bool m_startupCompleted = false;
    // The entry that runs: its path and since when.
    struct NowPlaying
    {
        QString path;
        QDateTime since;
    };
    std::optional<NowPlaying> m_nowPlaying;

    // Declared last: the run and the launcher use the members above.
    RunFlags m_flags;
    std::unique_ptr<RunLog> m_runLog;
    std::unique_ptr<LaunchMessages> m_messages;
    std::unique_ptr<ItemLauncher> m_launcher;
    std::unique_ptr<RunSequence> m_run;
    std::unique_ptr<WallClock> m_clock;
    std::unique_ptr<Scheduler> m_scheduler;
    std::unique_ptr<ShutdownSequence> m_shutdown;
    Backdrop *m_backdrop;
};
