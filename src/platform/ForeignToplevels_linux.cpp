#include "platform/ForeignToplevels_linux.h"

#include "platform/EwmhDesktop_linux.h"
#include "platform/LaunchSession_linux.h"
#include "platform/ProcessIdentity.h"
#include "platform/WaylandClient_linux.h"

#include <QFile>
#include <QFileInfo>
#include <QTimer>

#include <wayland-client.h>
#include <wlr-foreign-toplevel-management-unstable-v1-client-protocol.h>
#include <xcb/xcb.h>
#include <xcb/xcb_ewmh.h>

#include <unistd.h>

#include <algorithm>
#include <ctime>

namespace {
// Version 2 adds the full screen, 3 the parent event.
constexpr uint32_t ManagerVersion = 3;
// A compositor that maximizes a window says so long before this.
constexpr int MaximizeAnswerMs = 1000;

// Now in clock ticks since boot, as the system counts process start times.
quint64 ticksSinceBoot()
{
    timespec now{};
    clock_gettime(CLOCK_BOOTTIME, &now);
    const quint64 hertz = quint64(sysconf(_SC_CLK_TCK));
    return quint64(now.tv_sec) * hertz + quint64(now.tv_nsec) * hertz / 1000000000u;
}

// The earliest start among `processes`: a window of theirs appeared after it.
std::optional<quint64> launchStart(const QList<qint64> &processes)
{
    std::optional<quint64> earliest;
    for (qint64 pid : processes) {
        if (const std::optional<quint64> start = processStartTime(pid))
            earliest = earliest ? std::min(*earliest, *start) : *start;
    }
    return earliest;
}

// The desktop file GIO launched the process from, as an id ("org.example.App").
QString launchedDesktopId(qint64 pid)
{
    QFile environ(QStringLiteral("/proc/%1/environ").arg(pid));
    if (!environ.open(QIODevice::ReadOnly))
        return {};
    static const QByteArray Key = QByteArrayLiteral("GIO_LAUNCHED_DESKTOP_FILE=");
    for (const QByteArray &entry : environ.readAll().split('\0')) {
        if (entry.startsWith(Key))
            return QFileInfo(QFile::decodeName(entry.mid(Key.size()))).completeBaseName();
    }
    return {};
}

// The file names of the programs `processes` run, and the desktop files they
// were launched from.
QStringList programNames(const QList<qint64> &processes)
{
    QStringList names;
    for (qint64 pid : processes) {
        const QString program =
            QFileInfo(QFile::symLinkTarget(QStringLiteral("/proc/%1/exe").arg(pid))).fileName();
        for (const QString &name : {program, launchedDesktopId(pid)}) {
            if (!name.isEmpty() && !names.contains(name))
                names.append(name);
        }
    }
    return names;
}

// The classes (WM_CLASS) of the X11 windows `processes` show, on XWayland
// under a Wayland compositor, which lists them with their class as app_id.
QStringList x11WindowClasses(const QList<qint64> &processes)
{
    if (!hasXServer())
        return {};
    xcb_connection_t *connection = nullptr;
    xcb_ewmh_connection_t ewmh{};
    int screen = 0;
    if (!openEwmhConnection(connection, ewmh, screen))
        return {};
    QStringList classes;
    const QList<xcb_window_t> windows = managedWindows(connection, &ewmh, screen);
    const QHash<xcb_window_t, qint64> makers =
        windowProcesses(&ewmh, windows, serverKnowsWindowProcesses(connection));
    for (xcb_window_t window : windows) {
        if (!processes.contains(makers.value(window)))
            continue;
        xcb_get_property_reply_t *reply = xcb_get_property_reply(
            connection,
            xcb_get_property(connection, 0, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 0, 256),
            nullptr);
        if (reply) {
            // "instance\0class\0"
            const QByteArray value(static_cast<const char *>(xcb_get_property_value(reply)),
                                   xcb_get_property_value_length(reply));
            classes << QString::fromLocal8Bit(value.split('\0').value(1));
            free(reply);
        }
    }
    closeEwmhConnection(connection, ewmh);
    return classes;
}

struct LaunchMarks
{
    quint64 start;
    QStringList programNames;
    QStringList x11Classes;
};

std::optional<LaunchMarks> launchMarks(const QList<qint64> &processes)
{
    const std::optional<quint64> start = launchStart(processes);
    if (!start)
        return std::nullopt;
    return LaunchMarks{*start, programNames(processes), x11WindowClasses(processes)};
}
} // namespace

struct ForeignToplevels::Toplevel
{
    ForeignToplevels *list;
    zwlr_foreign_toplevel_handle_v1 *handle;
    quint64 appearedAt;
    QString appId;
    bool maximized = false;
    bool fullscreen = false;
    // A first "done" has come: the app_id is known from then on.
    bool described = false;

    bool isTiedTo(const LaunchMarks &launch) const
    {
        // The launch's X11 windows are the X11 side's, which asks only those
        // that take part in the close (the compositor would end the others'
        // programs' connections).
        return described && appearedAt >= launch.start &&
               appIdNamesProgram(appId, launch.programNames) && !launch.x11Classes.contains(appId);
    }
};

// One launch whose windows are to be shown as its mode says.
class ForeignToplevels::Watch : public QObject
{
public:
    Watch(qint64 pid, ShowMode mode) : pid(pid), mode(mode) {}

    const qint64 pid;
    const ShowMode mode;
    QSet<zwlr_foreign_toplevel_handle_v1 *> placed;
    QTimer timer;
};

namespace {
void onTitle(void *, zwlr_foreign_toplevel_handle_v1 *, const char *) {}
void onOutput(void *, zwlr_foreign_toplevel_handle_v1 *, wl_output *) {}
void onParent(void *, zwlr_foreign_toplevel_handle_v1 *, zwlr_foreign_toplevel_handle_v1 *) {}
} // namespace

std::shared_ptr<ForeignToplevels> ForeignToplevels::shared()
{
    static std::weak_ptr<ForeignToplevels> current;
    std::shared_ptr<ForeignToplevels> list = current.lock();
    if (!list) {
        list.reset(new ForeignToplevels);
        current = list;
    }
    return list;
}

ForeignToplevels::ForeignToplevels() : m_client(WaylandClient::open())
{
    if (!m_client)
        return;
    m_manager = m_client->bind<zwlr_foreign_toplevel_manager_v1>(
        &zwlr_foreign_toplevel_manager_v1_interface, ManagerVersion);
    if (!m_manager)
        return;
    static const zwlr_foreign_toplevel_handle_v1_listener HandleListener{
        onTitle,
        [](void *data, zwlr_foreign_toplevel_handle_v1 *, const char *appId) {
            static_cast<Toplevel *>(data)->appId = QString::fromUtf8(appId);
        },
        onOutput,
        onOutput,
        [](void *data, zwlr_foreign_toplevel_handle_v1 *, wl_array *states) {
            auto *toplevel = static_cast<Toplevel *>(data);
            const auto *begin = static_cast<const uint32_t *>(states->data);
            const auto *end = begin + states->size / sizeof(uint32_t);
            toplevel->maximized =
                std::find(begin, end, ZWLR_FOREIGN_TOPLEVEL_HANDLE_V1_STATE_MAXIMIZED) != end;
            toplevel->fullscreen =
                std::find(begin, end, ZWLR_FOREIGN_TOPLEVEL_HANDLE_V1_STATE_FULLSCREEN) != end;
        },
        [](void *data, zwlr_foreign_toplevel_handle_v1 *) {
            auto *toplevel = static_cast<Toplevel *>(data);
            toplevel->list->toplevelDone(toplevel);
        },
        [](void *data, zwlr_foreign_toplevel_handle_v1 *) {
            auto *toplevel = static_cast<Toplevel *>(data);
            toplevel->list->toplevelClosed(toplevel);
        },
        onParent};
    static const zwlr_foreign_toplevel_manager_v1_listener ManagerListener{
        [](void *data, zwlr_foreign_toplevel_manager_v1 *,
           zwlr_foreign_toplevel_handle_v1 *handle) {
            auto *list = static_cast<ForeignToplevels *>(data);
            auto *toplevel = new Toplevel{list, handle, ticksSinceBoot(), {}};
            list->m_toplevels.append(toplevel);
            zwlr_foreign_toplevel_handle_v1_add_listener(handle, &HandleListener, toplevel);
        },
        [](void *data, zwlr_foreign_toplevel_manager_v1 *manager) {
            // The compositor lists no more windows; it sends nothing after this.
            zwlr_foreign_toplevel_manager_v1_destroy(manager);
            static_cast<ForeignToplevels *>(data)->m_manager = nullptr;
        }};
    zwlr_foreign_toplevel_manager_v1_add_listener(m_manager, &ManagerListener, this);
    m_client->flush();
}

ForeignToplevels::~ForeignToplevels()
{
    qDeleteAll(m_watches);
    for (Toplevel *toplevel : std::as_const(m_toplevels)) {
        zwlr_foreign_toplevel_handle_v1_destroy(toplevel->handle);
        delete toplevel;
    }
    if (m_manager)
        zwlr_foreign_toplevel_manager_v1_destroy(m_manager);
}

bool ForeignToplevels::appIdNamesProgram(const QString &appId, const QStringList &programNames)
{
    if (appId.isEmpty())
        return false;
    const QString lastPart = appId.section(QLatin1Char('.'), -1);
    return std::any_of(programNames.cbegin(), programNames.cend(), [&](const QString &name) {
        return appId.compare(name, Qt::CaseInsensitive) == 0 ||
               lastPart.compare(name, Qt::CaseInsensitive) == 0;
    });
}

int ForeignToplevels::askToClose(const QSet<qint64> &processes)
{
    if (!m_manager || processes.isEmpty())
        return 0;
    // A window that has just appeared counts too.
    m_client->dispatchArrived();
    if (!m_manager)
        return 0;
    const std::optional<LaunchMarks> launch = launchMarks(processes.values());
    if (!launch)
        return 0;
    int asked = 0;
    for (const Toplevel *toplevel : std::as_const(m_toplevels)) {
        if (toplevel->isTiedTo(*launch)) {
            zwlr_foreign_toplevel_handle_v1_close(toplevel->handle);
            ++asked;
        }
    }
    m_client->flush();
    return asked;
}

void ForeignToplevels::place(qint64 pid, ShowMode mode, int watchMs)
{
    if (!m_manager || pid <= 0 || mode == ShowMode::Normal)
        return;
    m_client->dispatchArrived();
    if (!m_manager)
        return;
    auto *watch = new Watch(pid, mode);
    m_watches.append(watch);
    watch->timer.setSingleShot(true);
    connect(&watch->timer, &QTimer::timeout, this, [this, watch] { endWatch(watch); });
    watch->timer.start(watchMs);
    // A fast program may show its window before we look.
    placeTied(watch, m_toplevels);
}

void ForeignToplevels::toplevelDone(Toplevel *toplevel)
{
    // Every change counts: a program may name itself only after its window shows.
    toplevel->described = true;
    const QList<Watch *> watches = m_watches;
    for (Watch *watch : watches)
        placeTied(watch, {toplevel});
}

void ForeignToplevels::toplevelClosed(Toplevel *toplevel)
{
    m_toplevels.removeOne(toplevel);
    for (Watch *watch : std::as_const(m_watches))
        watch->placed.remove(toplevel->handle);
    zwlr_foreign_toplevel_handle_v1_destroy(toplevel->handle);
    delete toplevel;
}

void ForeignToplevels::placeTied(Watch *watch, const QList<Toplevel *> &candidates)
{
    const std::optional<ProcessSet> processes = launchProcesses(watch->pid);
    if (!processes)
        return;
    const std::optional<LaunchMarks> launch = launchMarks(processes->processes);
    if (!launch) {
        // Nothing of the launch runs any more: no window of it will come.
        endWatch(watch);
        return;
    }
    for (const Toplevel *toplevel : candidates) {
        if (!toplevel->isTiedTo(*launch) || watch->placed.contains(toplevel->handle))
            continue;
        watch->placed.insert(toplevel->handle);
        if (watch->mode == ShowMode::Maximized)
            maximize(toplevel->handle);
        else
            zwlr_foreign_toplevel_handle_v1_set_minimized(toplevel->handle);
    }
    m_client->flush();
}

// A tiling compositor maximizes nothing (its windows fill their tile, beside
// whatever else is open, Lantora's own window too): there the window goes full
// screen instead, the nearest to the whole screen the compositor offers.
void ForeignToplevels::maximize(zwlr_foreign_toplevel_handle_v1 *handle)
{
    zwlr_foreign_toplevel_handle_v1_set_maximized(handle);
    QTimer::singleShot(MaximizeAnswerMs, this, [this, handle] {
        const auto found =
            std::find_if(m_toplevels.cbegin(), m_toplevels.cend(),
                         [handle](const Toplevel *t) { return t->handle == handle; });
        if (found == m_toplevels.cend() || (*found)->maximized || (*found)->fullscreen ||
            zwlr_foreign_toplevel_handle_v1_get_version(handle) <
                ZWLR_FOREIGN_TOPLEVEL_HANDLE_V1_SET_FULLSCREEN_SINCE_VERSION)
            return;
        zwlr_foreign_toplevel_handle_v1_set_fullscreen(handle, nullptr);
        m_client->flush();
    });
}

void ForeignToplevels::endWatch(Watch *watch)
{
    if (m_watches.removeOne(watch))
        watch->deleteLater();
}
