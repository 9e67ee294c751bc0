#include "platform/WindowPlacer.h"

#include "platform/EwmhDesktop_linux.h"
#include "platform/ForeignToplevels_linux.h"
#include "platform/LaunchSession_linux.h"
#include "platform/Pidfd.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QSocketNotifier>
#include <QTimer>

#include <xcb/xcb.h>
#include <xcb/xcb_ewmh.h>

#include <unistd.h>

#include <algorithm>

namespace {
constexpr uint32_t IconicState = 3;

bool containsAtom(const xcb_ewmh_get_atoms_reply_t &atoms, xcb_atom_t atom)
{
    return std::find(atoms.atoms, atoms.atoms + atoms.atoms_len, atom) !=
           atoms.atoms + atoms.atoms_len;
}

// One launch being watched: its program, the show it asked for, and the
// windows already looked at.
class Watch : public QObject
{
public:
    Watch(qint64 pid, ShowMode mode, int watchMs) : m_mode(mode), m_launched(pid), m_family{pid}
    {
        m_timer.setSingleShot(true);
        m_timer.start(watchMs);
        // A pidfd turns readable when the program ends; without one the timer
        // alone ends the watch.
        m_pidfd = openPidfd(pid);
        if (m_pidfd >= 0)
            m_exitNotifier = new QSocketNotifier(m_pidfd, QSocketNotifier::Read, this);
    }

    ~Watch() override
    {
        delete m_exitNotifier;
        if (m_pidfd >= 0)
            ::close(m_pidfd);
    }

    ShowMode mode() const { return m_mode; }
    QTimer *timer() { return &m_timer; }
    QSocketNotifier *exitNotifier() const { return m_exitNotifier; }

    // Windows of `clients` not looked at before; remembers the list for next time.
    QList<xcb_window_t> takeNewWindows(const QList<xcb_window_t> &clients)
    {
        QList<xcb_window_t> fresh;
        for (xcb_window_t window : clients) {
            if (!m_seen.contains(window))
                fresh.append(window);
        }
        m_seen = QSet<xcb_window_t>(clients.cbegin(), clients.cend());
        return fresh;
    }

    // True when `owner` is the launched program, one of its descendants or a
    // process of its session. An owner that showed a window stays in the family,
    // so its later windows count even once the launched program has ended.
    bool claims(qint64 owner)
    {
        if (owner <= 0 || !(descendsFrom(owner, m_family) || isInSession(owner, m_launched)))
            return false;
        m_family.insert(owner);
        return true;
    }

    // The launched program, every process that showed a window for it and
    // everything else of its session are gone.
    bool isOver() const
    {
        if (std::any_of(m_family.cbegin(), m_family.cend(), isRunning))
            return false;
        const std::optional<ProcessSet> session = launchProcesses(m_launched);
        return session && session->isEmpty();
    }

    void stop()
    {
        m_timer.stop();
        if (m_exitNotifier)
            m_exitNotifier->setEnabled(false);
    }

private:
    ShowMode m_mode;
    qint64 m_launched;
    QSet<qint64> m_family;
    QSet<xcb_window_t> m_seen;
    QTimer m_timer;
    int m_pidfd = -1;
    QSocketNotifier *m_exitNotifier = nullptr;
};
} // namespace

// A connection of our own to the X server, opened at the first launch that
// asks for more than the normal show, and the watches running on it. Events
// are read on the event loop through the connection's socket; no thread.
class WindowPlacer::Private
{
public:
    explicit Private(WindowPlacer *owner) : m_owner(owner) {}
    ~Private();

    void place(qint64 pid, ShowMode mode, int watchMs);
    int activeWatches() const { return int(m_watches.size()); }

private:
    enum class Link
    {
        Untried,
        Open,
        Failed
    };

    bool ensureConnection();
    bool openConnection();
    void closeConnection();
    void startWatch(qint64 pid, ShowMode mode, int watchMs);
    void endWatch(Watch *watch);
    void programEnded(Watch *watch);
    void update(bool clientListChanged);
    bool drainEvents();
    void scanClientList();
    bool isMainWindow(xcb_window_t window);
    void show(xcb_window_t window, ShowMode mode);
    void selectRootEvents(uint32_t mask);

    WindowPlacer *m_owner;
    Link m_link = Link::Untried;
    xcb_connection_t *m_connection = nullptr;
    xcb_ewmh_connection_t m_ewmh{};
    int m_screen = 0;
    xcb_window_t m_root = XCB_WINDOW_NONE;
    xcb_atom_t m_wmChangeState = XCB_ATOM_NONE;
    bool m_hasClientIds = false;
    QSocketNotifier *m_notifier = nullptr;
    // The owning process of each window in the client list (0: not known).
    WindowOwners m_owners;
    QList<Watch *> m_watches;
    // Wayland-native windows, where the compositor lists them; from the start,
    // so that it knows which windows came after a launch.
    std::shared_ptr<ForeignToplevels> m_toplevels = ForeignToplevels::shared();
};

WindowPlacer::Private::~Private()
{
    qDeleteAll(m_watches);
    m_watches.clear();
    closeConnection();
}

void WindowPlacer::Private::place(qint64 pid, ShowMode mode, int watchMs)
{
    // The normal show is what every window gets anyway.
    if (pid <= 0 || mode == ShowMode::Normal)
        return;
    m_toplevels->place(pid, mode, watchMs);
    if (!ensureConnection())
        return;
    const bool watching = ewmhWindowManagerSupports(&m_ewmh, m_screen, {m_ewmh._NET_CLIENT_LIST});
    if (watching)
        startWatch(pid, mode, watchMs);
    // A very fast program may already show its window: look at the list now.
    update(watching);
}

bool WindowPlacer::Private::ensureConnection()
{
    if (m_link == Link::Untried)
        m_link = openConnection() ? Link::Open : Link::Failed;
    return m_link == Link::Open;
}

bool WindowPlacer::Private::openConnection()
{
    if (!hasXServer())
        return false;
    if (!openEwmhConnection(m_connection, m_ewmh, m_screen))
        return false;
    m_wmChangeState = internAtom(m_connection, "WM_CHANGE_STATE");
    m_hasClientIds = serverKnowsWindowProcesses(m_connection);
    if (m_wmChangeState == XCB_ATOM_NONE) {
        closeEwmhConnection(m_connection, m_ewmh);
        return false;
    }
    m_root = m_ewmh.screens[m_screen]->root;

    m_notifier =
        new QSocketNotifier(xcb_get_file_descriptor(m_connection), QSocketNotifier::Read, m_owner);
    QObject::connect(m_notifier, &QSocketNotifier::activated, m_owner, [this] { update(false); });
    return true;
}

// Used when the server has gone away, and at the end.
void WindowPlacer::Private::closeConnection()
{
    if (!m_connection)
        return;
    for (Watch *watch : std::as_const(m_watches)) {
        watch->stop();
        watch->deleteLater();
    }
    m_watches.clear();
    m_owners.clear();
    // This may run inside the notifier's own signal.
    m_notifier->setEnabled(false);
    m_notifier->deleteLater();
    m_notifier = nullptr;
    closeEwmhConnection(m_connection, m_ewmh);
    m_link = Link::Failed;
}

void WindowPlacer::Private::startWatch(qint64 pid, ShowMode mode, int watchMs)
{
    auto *watch = new Watch(pid, mode, watchMs);
    if (m_watches.isEmpty())
        selectRootEvents(XCB_EVENT_MASK_PROPERTY_CHANGE);
    m_watches.append(watch);
    QObject::connect(watch->timer(), &QTimer::timeout, watch, [this, watch] { endWatch(watch); });
    if (QSocketNotifier *exit = watch->exitNotifier()) {
        QObject::connect(exit, &QSocketNotifier::activated, watch,
                         [this, watch] { programEnded(watch); });
    }
}

void WindowPlacer::Private::programEnded(Watch *watch)
{
    // The pidfd stays readable: one notice is all we want.
    watch->exitNotifier()->setEnabled(false);
    if (watch->isOver())
        endWatch(watch);
}

// The watch may be ending inside one of its own signals: it goes later, but
// nothing of it runs any more.
void WindowPlacer::Private::endWatch(Watch *watch)
{
    if (!m_watches.removeOne(watch))
        return;
    watch->stop();
    watch->deleteLater();
    if (m_watches.isEmpty() && m_link == Link::Open) {
        selectRootEvents(XCB_EVENT_MASK_NO_EVENT);
        m_owners.clear();
    }
}

// Events already read while waiting for a reply do not wake the notifier
// again, so every round of requests is followed by draining the queue.
void WindowPlacer::Private::update(bool clientListChanged)
{
    for (;;) {
        clientListChanged |= drainEvents();
        if (m_link != Link::Open || !clientListChanged || m_watches.isEmpty())
            return;
        clientListChanged = false;
        scanClientList();
    }
}

// True when the client list changed. Closes the connection when the server is gone.
bool WindowPlacer::Private::drainEvents()
{
    bool clientListChanged = false;
    while (xcb_generic_event_t *event = xcb_poll_for_event(m_connection)) {
        if ((event->response_type & ~0x80) == XCB_PROPERTY_NOTIFY) {
            const auto *notify = reinterpret_cast<xcb_property_notify_event_t *>(event);
            clientListChanged |=
                notify->window == m_root && notify->atom == m_ewmh._NET_CLIENT_LIST;
        }
        free(event);
    }
    if (xcb_connection_has_error(m_connection))
        closeConnection();
    return clientListChanged;
}

void WindowPlacer::Private::scanClientList()
{
    const QList<xcb_window_t> clients = clientList(&m_ewmh, m_screen);
    m_owners.learn(&m_ewmh, clients, m_hasClientIds);
    for (Watch *watch : std::as_const(m_watches)) {
        for (xcb_window_t window : watch->takeNewWindows(clients)) {
            if (watch->claims(m_owners.owner(window)) && isMainWindow(window))
                show(window, watch->mode());
        }
    }
    xcb_flush(m_connection);
    const QList<Watch *> watches = m_watches;
    for (Watch *watch : watches) {
        if (watch->isOver())
            endWatch(watch);
    }
}

// Dialogs and splash screens come as they are; only the program's own
// windows take the launch's show.
bool WindowPlacer::Private::isMainWindow(xcb_window_t window)
{
    const auto transientCookie =
        xcb_get_property(m_connection, 0, window, XCB_ATOM_WM_TRANSIENT_FOR, XCB_ATOM_WINDOW, 0, 1);
    const auto typeCookie = xcb_ewmh_get_wm_window_type(&m_ewmh, window);
    xcb_get_property_reply_t *transient =
        xcb_get_property_reply(m_connection, transientCookie, nullptr);
    const bool isTransient = transient && xcb_get_property_value_length(transient) > 0;
    free(transient);
    xcb_ewmh_get_atoms_reply_t types;
    bool isNormal = true;
    if (xcb_ewmh_get_wm_window_type_reply(&m_ewmh, typeCookie, &types, nullptr)) {
        isNormal = containsAtom(types, m_ewmh._NET_WM_WINDOW_TYPE_NORMAL);
        xcb_ewmh_get_atoms_reply_wipe(&types);
    }
    return isNormal && !isTransient;
}

// Window managers ignore requests for _NET_WM_STATE_HIDDEN; the hidden show
// (no mode chosen) becomes the ICCCM iconic state instead.
void WindowPlacer::Private::show(xcb_window_t window, ShowMode mode)
{
    if (mode == ShowMode::Maximized) {
        xcb_ewmh_request_change_wm_state(
            &m_ewmh, m_screen, window, XCB_EWMH_WM_STATE_ADD, m_ewmh._NET_WM_STATE_MAXIMIZED_VERT,
            m_ewmh._NET_WM_STATE_MAXIMIZED_HORZ, XCB_EWMH_CLIENT_SOURCE_TYPE_NORMAL);
        return;
    }
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = window;
    message.type = m_wmChangeState;
    message.data.data32[0] = IconicState;
    xcb_send_event(m_connection, 0, m_root,
                   XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                   reinterpret_cast<const char *>(&message));
}

// Event selection is per client: this changes only what our own connection hears.
void WindowPlacer::Private::selectRootEvents(uint32_t mask)
{
    xcb_change_window_attributes(m_connection, m_root, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(m_connection);
}

WindowPlacer::WindowPlacer(QObject *parent) : QObject(parent), d(std::make_unique<Private>(this)) {}

WindowPlacer::~WindowPlacer() = default;

void WindowPlacer::place(qint64 pid, ShowMode mode, int watchMs)
{
    d->place(pid, mode, watchMs);
}

int WindowPlacer::activeWatches() const
{
    return d->activeWatches();
}
