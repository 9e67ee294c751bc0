#pragma once

#include "ui/ErrorReporter.h"

#include <QWidget>

#include <functional>
#include <memory>

class AutoSave;
class Backdrop;
class LaunchMessages;
class QAction;
class QMimeData;
class SettingsStore;
class ShowController;
class ShutdownSequence;
class StatusLine;
class TempSwfCleanup;
class TrayMenu;
struct WindowBounds;

namespace Ui {
class MainWindow;
}

// The main window: the list of entries and its editing, the display mode, the
// run buttons, and the dialogs. It owns the show and drives it with its buttons
// and menus, as the notification-area menu does; it follows the show (the
// entry that runs is marked, Start is enabled as the show allows).
class MainWindow : public QWidget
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

    ShowController &showController() { return *m_show; }
    const ShowController &showController() const { return *m_show; }
    // The settings as start-up read them; none before start-up.
    const SettingsStore *settings() const { return m_settings.get(); }

    // A later start of the program asked this instance to come forward.
    void comeForward(const QByteArray &activationToken);
    // A script's Quit: the Quit action of the button and the menu, run from the
    // event loop.
    void requestQuit();
    // The desktop session asks whether it may end: clean up, as a close would.
    void querySessionEnd();
    // The desktop session is ending: clean up, write the settings as a close
    // does, and go.
    void endSession();

    bool startupCompleted() const { return m_startupCompleted; }
    // From the start of a close (or the end of the session) until the program ends.
    bool isClosing() const;
    bool isEnding() const;

protected:
    void closeEvent(QCloseEvent *event) override;
    void moveEvent(QMoveEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    void createActions();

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
    // setBounds() once more when the window manager's frame first shows.
    void fitOnceFramed();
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
    // Quit: a close, which ends the program.
    void quit();
    void showAbout();
    void editTimeLimit();
    void editSchedule();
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
    QAction *m_timeLimitAction;
    QAction *m_scheduleAction;

    TempSwfCleanup *m_cleanup;
    std::unique_ptr<SettingsStore> m_settings;
    QString m_applicationPath;
    QString m_dataPath;
    QString m_lastChosenFile;
    bool m_startupCompleted = false;
    bool m_fitWhenFramed = false;

    // Declared last: the show uses the messages, the tray menu the show.
    std::unique_ptr<LaunchMessages> m_messages;
    std::unique_ptr<ShowController> m_show;
    std::unique_ptr<ShutdownSequence> m_shutdown;
    Backdrop *m_backdrop;
    TrayMenu *m_tray;
    AutoSave *m_autoSave;
    StatusLine *m_statusLine;
};
