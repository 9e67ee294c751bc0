#pragma once

#include "platform/ShowMode.h"

#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

#include <memory>

class WaylandClient;
struct zwlr_foreign_toplevel_handle_v1;
struct zwlr_foreign_toplevel_manager_v1;

// The top-level windows of the Wayland session, as a compositor that offers
// wlroots' foreign-toplevel protocol lists them (sway and the kiosk
// compositors; not GNOME's mutter or weston), and what a launch may ask of its own.
//
// The protocol tells no process, so a window is tied to a launch by two things
// it does tell: the window appeared after the launch's first process started
// (a window that was there before belongs to someone else), and its app_id
// names a program of the launch: the file name of one of its running
// programs, also as the last part of a reverse-domain id (org.example.Viewer
// for "viewer"), or the desktop file it was launched from, in any case. A
// window that names nothing of the launch is left alone, and so is one of its
// XWayland windows (listed with their WM_CLASS as app_id), which are the X11
// side's.
class ForeignToplevels : public QObject
{
    Q_OBJECT

public:
    // The one list of this program, started by the first caller (the window
    // placer at start-up, so that windows are seen as they appear) and kept
    // while anyone holds it. Empty where the compositor lacks the protocol.
    static std::shared_ptr<ForeignToplevels> shared();
    ~ForeignToplevels() override;

    // Asks every window tied to the launch of `processes` (its live processes)
    // to close, as its close button would. Returns how many it asked.
    int askToClose(const QSet<qint64> &processes);

    // For `watchMs`, or until its launch is over, shows every window tied to
    // the launch of `pid` as `mode` asks: maximized, or minimized where no
    // mode was chosen (see ShowMode). A compositor that does not maximize
    // (the tiling ones) is asked for full screen instead.
    void place(qint64 pid, ShowMode mode, int watchMs);

    // Whether `appId` names one of `programNames`, as described above.
    static bool appIdNamesProgram(const QString &appId, const QStringList &programNames);

private:
    struct Toplevel;
    class Watch;

    ForeignToplevels();
    void toplevelDone(Toplevel *toplevel);
    void toplevelClosed(Toplevel *toplevel);
    void placeTied(Watch *watch, const QList<Toplevel *> &candidates);
    void maximize(zwlr_foreign_toplevel_handle_v1 *handle);
    void endWatch(Watch *watch);

    std::unique_ptr<WaylandClient> m_client;
    zwlr_foreign_toplevel_manager_v1 *m_manager = nullptr;
    QList<Toplevel *> m_toplevels;
    QList<Watch *> m_watches;
};
