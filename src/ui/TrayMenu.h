#pragma once

#include <QObject>

#include <chrono>

class Backdrop;
class QAction;
class QMenu;
class QSystemTrayIcon;
class QWidget;
class ShowController;
struct ShowGlance;

// The notification-area icon with its menu: the window's commands, 次へ, and
// the show's options as check items, which drive the show; the tooltip says
// what the window's status line says. The menu opens
// on the right button; a left or double click does nothing.
class TrayMenu : public QObject
{
    Q_OBJECT

public:
    // The window's commands, shared with its buttons.
    struct Commands
    {
        QAction *showWindow;
        QAction *start;
        QAction *stop;
        QAction *schedule;
        QAction *about;
        QAction *quit;
    };

    // Menu and items are the window's children, found by their names.
    TrayMenu(ShowController &show, Backdrop &backdrop, const Commands &commands, QWidget *window);

    QSystemTrayIcon *icon() const { return m_icon; }
    // Also the window's own menu, so that nothing needs a notification area.
    QMenu *menu() const { return m_menu; }
    // The check marks as the show's options and the backdrop are now.
    void showOptions();
    // The tooltip: the entry that runs, the time it has left, the next change
    // of the opening hours.
    void showGlance(const ShowGlance &glance);

private:
    // The login entry's mark: whether it is there, whoever made it.
    void showAutostart();
    // Whether the desktop shows us its input, asked when the menu opens: the
    // question loads XInput and opens a connection of its own.
    void showHoldAvailability();
    QAction *addCheckItem(const char *name, const QString &caption, void (TrayMenu::*handler)());
    void applyLoop();
    void applyBackdrop();
    void applyNextAtOnce();
    void applyUnattended();
    void applyKeepAwake();
    void applyHoldOnInput();
    // How long input holds the show, asked in a box that does not hold the menu up.
    void askHoldSeconds();
    void applyAutostart();
    // ログを開く: the run log in the desktop's application for it.
    void openRunLog();

    ShowController &m_show;
    Backdrop &m_backdrop;
    QMenu *m_menu;
    QAction *m_loop;
    QAction *m_showBackdrop;
    QAction *m_nextAtOnce;
    QAction *m_unattended;
    QAction *m_keepAwake;
    QAction *m_holdOnInput;
    QAction *m_holdSeconds;
    // The hold's time chosen last, also while the hold is off.
    std::chrono::seconds m_lastHold{30};
    QAction *m_autostart;
    QSystemTrayIcon *m_icon;
};
