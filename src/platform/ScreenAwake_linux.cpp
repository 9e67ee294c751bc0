/*
 * Keeps the screen awake on Linux by trying the X11, Wayland and session-bus routes together in
 * hold(). The X11 and Wayland routes answer at once, while the three bus inhibits answer
 * asynchronously, and settled() is emitted once the count of pending bus calls reaches zero. Each
 * hold raises a generation number, so a bus reply that arrives after release() or after a newer
 * hold is undone at once instead of recorded. Private keeps what each route needs to undo: the
 * open X connection, whether DPMS was switched off, the Wayland inhibitor and the prepared bus
 * release messages. The destructor blocks on the bus releases, since a message only queued could
 * be lost as the program ends.
 */
#include "platform/ScreenAwake.h"

#include "platform/Dpms_linux.h"
#include "platform/WaylandIdleInhibit_linux.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

#include <xcb/screensaver.h>

#include <cstdlib>
#include <functional>

namespace {
// The order in which the routes are told.
const QStringList RouteOrder{
    QStringLiteral("screensaver"),          QStringLiteral("dpms"),
    QStringLiteral("wayland-idle-inhibit"), QStringLiteral("portal"),
    QStringLiteral("screensaver-service"),  QStringLiteral("gnome-session")};

const QString Reason = QStringLiteral("a show is running");
// The inhibit flag of the portal and of the GNOME session: idle.
constexpr uint IdleFlag = 8;
// A service that takes longer than this to answer counts as none.
constexpr int BusTimeoutMs = 5000;

// An inhibit service on the session bus: the request, and the release that
// belongs to its answer.
struct BusRoute
{
    QString name;
    QDBusMessage inhibit;
    // Builds the undo message from the inhibit reply, which carries the handle or cookie the
    // release needs.
    std::function<QDBusMessage(const QDBusMessage &reply)> release;
};

QList<BusRoute> busRoutes()
{
    auto portal = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.portal.Desktop"),
                                                 QStringLiteral("/org/freedesktop/portal/desktop"),
                                                 QStringLiteral("org.freedesktop.portal.Inhibit"),
                                                 QStringLiteral("Inhibit"));
    // The portal's Inhibit takes a parent window identifier, here empty, then the flags and an
    // options map holding the reason.
    portal << QString() << IdleFlag << QVariantMap{{QStringLiteral("reason"), Reason}};
    auto screenSaver = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.ScreenSaver"),
        QStringLiteral("/org/freedesktop/ScreenSaver"),
        QStringLiteral("org.freedesktop.ScreenSaver"), QStringLiteral("Inhibit"));
    screenSaver << QStringLiteral("Lantora") << Reason;
    auto gnome = QDBusMessage::createMethodCall(
        QStringLiteral("org.gnome.SessionManager"), QStringLiteral("/org/gnome/SessionManager"),
        QStringLiteral("org.gnome.SessionManager"), QStringLiteral("Inhibit"));
    // GNOME's Inhibit takes an application id, a toplevel window XID (0 here), the reason and the
    // flags.
    gnome << QStringLiteral("Lantora") << 0u << Reason << IdleFlag;

    // The portal's inhibit lasts until its request object is closed; the
    // others until their cookie is handed back.
    const auto closeRequest = [](const QDBusMessage &reply) {
        const auto handle = qdbus_cast<QDBusObjectPath>(reply.arguments().value(0));
        return QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.portal.Desktop"), handle.path(),
            QStringLiteral("org.freedesktop.portal.Request"), QStringLiteral("Close"));
    };
    const auto returnCookie = [](const QDBusMessage &inhibit, const QString &method) {
        return [inhibit, method](const QDBusMessage &reply) {
            auto release = QDBusMessage::createMethodCall(inhibit.service(), inhibit.path(),
                                                          inhibit.interface(), method);
            // Both services reply with a uint32 cookie as the first argument, and it is passed
            // back unchanged.
            release << reply.arguments().value(0).toUInt();
            return release;
        };
    };
    // This list only sets the order in which requests are sent; the reported order comes from
    // RouteOrder, and replies may arrive in any order.
    return {
        {QStringLiteral("portal"), portal, closeRequest},
        {QStringLiteral("screensaver-service"), screenSaver,
         returnCookie(screenSaver, QStringLiteral("UnInhibit"))},
        {QStringLiteral("gnome-session"), gnome, returnCookie(gnome, QStringLiteral("Uninhibit"))}};
}

bool suspendScreenSaver(xcb_connection_t *connection, QString *refusal)
{
    const xcb_query_extension_reply_t *extension =
        xcb_get_extension_data(connection, &xcb_screensaver_id);
    if (!extension || !extension->present) {
        *refusal = QStringLiteral("the X server has no MIT-SCREEN-SAVER extension");
        return false;
    }
    // Suspend needs version 1.1 of the extension.
    xcb_screensaver_query_version_reply_t *version = xcb_screensaver_query_version_reply(
        connection, xcb_screensaver_query_version(connection, 1, 1), nullptr);
    // The reply is null when the query fails, so canSuspend is false and no suspend is sent; a
    // server at 1.0 is refused, while 1.1 or 2.0 passes.
    const bool canSuspend =
        version && (version->server_major_version > 1 ||
                    (version->server_major_version == 1 && version->server_minor_version >= 1));
    free(version);
    // The checked request waits for the server, so a refusal shows up here as an error rather than
    // arriving later.
    xcb_generic_error_t *error =
        canSuspend ? xcb_request_check(connection, xcb_screensaver_suspend_checked(connection, 1))
                   : nullptr;
    const bool suspended = canSuspend && !error;
    free(error);
    if (!suspended)
        *refusal = QStringLiteral("the X server refused to suspend its screen saver");
    return suspended;
}
} // namespace

class SystemScreenAwake::Private
{
public:
    explicit Private(SystemScreenAwake *owner) : q(owner) {}

    // How a release reaches the bus: sent while the program goes on, waited
    // for as it ends, when a message only queued would be lost.
    enum class BusRelease
    {
        Sent,
        Waited
    };

    void hold();
    void release(BusRelease how);

private:
    void holdX11();
    void holdWayland();
    void holdBus();
    void busAnswered(const BusRoute &route, QDBusPendingCallWatcher *watcher, quint64 generation);
    void refuse(const QString &route, const QString &why);
    void settleWhenAnswered();
    static void releaseOnBus(const QDBusMessage &release, BusRelease how);

    SystemScreenAwake *q;
    bool m_held = false;
    // Each hold counts one up: an answer to an earlier one is let go at once.
    quint64 m_generation = 0;
    int m_pending = 0;
    QStringList m_taken;
    QStringList m_refusals;
    // Kept open while held: the server ends the suspend with the connection.
    XcbConnection m_x11;
    bool m_dpmsSwitchedOff = false;
    // Held while it lives: the compositor drops the inhibitor with our connection.
    std::unique_ptr<WaylandIdleInhibit> m_wayland;
    QList<QDBusMessage> m_busReleases;
};

void SystemScreenAwake::Private::hold()
{
    // A second hold while held emits no new settled(), so the earlier result stands.
    if (m_held)
        return;
    m_held = true;
    ++m_generation;
    m_taken.clear();
    m_refusals.clear();
    holdX11();
    holdWayland();
    holdBus();
    // With no bus call pending, for example when the bus is not connected, this emits settled() at
    // once; otherwise the last bus answer emits it.
    settleWhenAnswered();
}

void SystemScreenAwake::Private::holdX11()
{
    m_x11 = connectToX11Display();
    if (!m_x11) {
        refuse(QStringLiteral("x11"), QStringLiteral("no X11 display"));
        return;
    }
    QString refusal;
    if (suspendScreenSaver(m_x11.get(), &refusal))
        m_taken << QStringLiteral("screensaver");
    else
        refuse(QStringLiteral("screensaver"), refusal);
    Dpms dpms(m_x11.get());
    if (!dpms.missingReason().isEmpty()) {
        refuse(QStringLiteral("dpms"), dpms.missingReason());
    } else if (dpms.setEnabled(false)) {
        // The flag is set only when switching off succeeded, so release() restores power
        // management only if this hold changed it.
        m_dpmsSwitchedOff = true;
        m_taken << QStringLiteral("dpms");
    } else {
        refuse(QStringLiteral("dpms"), QStringLiteral("display power management stays on"));
    }
}

void SystemScreenAwake::Private::holdWayland()
{
    QString refusal;
    m_wayland = WaylandIdleInhibit::hold(&refusal);
    // No inhibitor and an empty refusal mean there is no compositor at all, which is reported
    // under the broader route name.
    if (m_wayland)
        m_taken << QStringLiteral("wayland-idle-inhibit");
    else if (refusal.isEmpty())
        refuse(QStringLiteral("wayland"), QStringLiteral("no Wayland compositor"));
    else
        refuse(QStringLiteral("wayland-idle-inhibit"), refusal);
}

void SystemScreenAwake::Private::holdBus()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    // Nothing is counted pending here, so the hold settles from the X11 and Wayland results alone.
    if (!bus.isConnected()) {
        refuse(QStringLiteral("session bus"), bus.lastError().message());
        return;
    }
    for (const BusRoute &route : busRoutes()) {
        auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(route.inhibit, BusTimeoutMs), q);
        ++m_pending;
        QObject::connect(watcher, &QDBusPendingCallWatcher::finished, q,
                         [this, route, watcher, generation = m_generation] {
                             busAnswered(route, watcher, generation);
                         });
    }
}

void SystemScreenAwake::Private::busAnswered(const BusRoute &route,
                                             QDBusPendingCallWatcher *watcher, quint64 generation)
{
    // Deletion is deferred, so reading the reply on the next line still works.
    watcher->deleteLater();
    const QDBusMessage reply = watcher->reply();
    const bool granted = reply.type() == QDBusMessage::ReplyMessage;
    // For a stale answer, m_pending was either zeroed by release() or belongs to a newer hold, so
    // it is not decremented; a granted inhibit is undone at once.
    if (generation != m_generation || !m_held) {
        if (granted)
            releaseOnBus(route.release(reply), BusRelease::Sent);
        return;
    }
    --m_pending;
    if (granted) {
        m_taken << route.name;
        m_busReleases << route.release(reply);
    } else {
        // A timeout or a missing service arrives as an error reply, so its D-Bus error name serves
        // as the reason.
        refuse(route.name, reply.errorName());
    }
    settleWhenAnswered();
}

void SystemScreenAwake::Private::refuse(const QString &route, const QString &why)
{
    m_refusals << route + QStringLiteral(": ") + why;
}

void SystemScreenAwake::Private::settleWhenAnswered()
{
    if (m_pending > 0)
        return;
    AwakeRoutes routes;
    // Walking RouteOrder both orders and filters: taken {gnome-session, screensaver} yields
    // screensaver, gnome-session.
    for (const QString &route : RouteOrder) {
        if (m_taken.contains(route))
            routes.taken << route;
    }
    // Refusals keep the order they were recorded in: X11, then Wayland, then bus answers as they
    // arrived.
    routes.refusals = m_refusals.join(QStringLiteral("; "));
    Q_EMIT q->settled(routes);
}

void SystemScreenAwake::Private::releaseOnBus(const QDBusMessage &release, BusRelease how)
{
    // A service slow to answer must not hold up the window at Stop.
    if (how == BusRelease::Sent)
        QDBusConnection::sessionBus().send(release);
    else
        QDBusConnection::sessionBus().call(release, QDBus::Block, BusTimeoutMs);
}

void SystemScreenAwake::Private::release(BusRelease how)
{
    if (!m_held)
        return;
    m_held = false;
    // Answers still outstanding are then caught as stale in busAnswered() and only released, never
    // settled.
    m_pending = 0;
    for (const QDBusMessage &release : std::as_const(m_busReleases))
        releaseOnBus(release, how);
    m_busReleases.clear();
    if (m_x11 && m_dpmsSwitchedOff)
        Dpms(m_x11.get()).putBack();
    m_dpmsSwitchedOff = false;
    // Closing the X connection ends the screensaver suspend, and resetting m_wayland drops the
    // inhibitor.
    m_x11.reset();
    m_wayland.reset();
}

SystemScreenAwake::SystemScreenAwake(QObject *parent)
    : ScreenAwake(parent), d(std::make_unique<Private>(this))
{
    Dpms::putBackLeftOver();
}

SystemScreenAwake::~SystemScreenAwake()
{
    // Waited, because the process may be ending, so the bus releases must reach their services
    // before the connection goes.
    d->release(Private::BusRelease::Waited);
}

void SystemScreenAwake::hold()
{
    d->hold();
}

void SystemScreenAwake::release()
{
    d->release(Private::BusRelease::Sent);
}
