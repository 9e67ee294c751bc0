#include "platform/HangWatch.h"

#include "platform/EwmhDesktop_linux.h"
#include "platform/LaunchSession_linux.h"

#include <QElapsedTimer>
#include <QHash>
#include <QSet>
#include <QSocketNotifier>
#include <QTimer>

#include <xcb/xcb.h>
#include <xcb/xcb_ewmh.h>

#include <algorithm>
#include <cstdlib>

// Pings as a window manager does: a WM_PROTOCOLS client message with
// _NET_WM_PING goes to the window, and the program answers by sending it back
// to the root window for the window manager, with the substructure masks. Any
// client that selects SubstructureNotify on the root receives that answer too,
// so a connection of our own hears every window's answers, including those to
// the window manager's own pings. The connection is opened at the first look,
// so an entry that ends within a few seconds costs nothing.
class HangWatch::Private
{
public:
    Private(HangWatch *owner, qint64 pid, std::chrono::milliseconds hungAfter)
        : m_owner(owner), m_session(pid), m_hungAfterMs(hungAfter.count())
    {
        m_since.start();
        m_lookTimer.setInterval(lookInterval(hungAfter));
        QObject::connect(&m_lookTimer, &QTimer::timeout, owner, [this] { look(); });
        if (hasXServer())
            m_lookTimer.start();
    }

    ~Private() { disconnect(); }

private:
    // A window that takes part in pings: whether it owes an answer, and when
    // it last answered (or was first asked).
    struct Pinged
    {
        bool owesAnswer = false;
        qint64 lastHeard = 0;
    };

    bool connectToServer();
    void disconnect();
    void look();
    void readAnswers();
    // The windows the window manager manages that a process of the launch made.
    QList<xcb_window_t> launchWindows();
    void ping(xcb_window_t window);
    void giveUp();

    HangWatch *m_owner;
    qint64 m_session;
    qint64 m_hungAfterMs;
    QElapsedTimer m_since;
    QTimer m_lookTimer;
    xcb_connection_t *m_connection = nullptr;
    xcb_ewmh_connection_t m_ewmh{};
    int m_screen = 0;
    xcb_window_t m_root = XCB_WINDOW_NONE;
    xcb_atom_t m_protocols = XCB_ATOM_NONE;
    xcb_atom_t m_ping = XCB_ATOM_NONE;
    bool m_knowsProcesses = false;
    QSocketNotifier *m_notifier = nullptr;
    // Who made each managed window, learnt once per window.
    WindowOwners m_owners;
    QHash<xcb_window_t, Pinged> m_pinged;
    quint32 m_nextPing = 1;
};

bool HangWatch::Private::connectToServer()
{
    if (!openEwmhConnection(m_connection, m_ewmh, m_screen))
        return false;
    m_protocols = internAtom(m_connection, "WM_PROTOCOLS");
    m_ping = m_ewmh._NET_WM_PING;
    m_knowsProcesses = serverKnowsWindowProcesses(m_connection);
    if (m_protocols == XCB_ATOM_NONE) {
        disconnect();
        return false;
    }
    m_root = m_ewmh.screens[m_screen]->root;
    // Event selection is per client: this changes only what our connection hears.
    const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(m_connection, m_root, XCB_CW_EVENT_MASK, &mask);
    m_notifier =
        new QSocketNotifier(xcb_get_file_descriptor(m_connection), QSocketNotifier::Read, m_owner);
    QObject::connect(m_notifier, &QSocketNotifier::activated, m_owner, [this] { readAnswers(); });
    return true;
}

void HangWatch::Private::disconnect()
{
    if (!m_connection)
        return;
    if (m_notifier) {
        // This may run inside the notifier's own signal.
        m_notifier->setEnabled(false);
        m_notifier->deleteLater();
        m_notifier = nullptr;
    }
    closeEwmhConnection(m_connection, m_ewmh);
}

void HangWatch::Private::giveUp()
{
    m_lookTimer.stop();
    disconnect();
}

void HangWatch::Private::look()
{
    if (!m_connection && !connectToServer()) {
        giveUp();
        return;
    }
    // Answers that came with the replies below would not wake the notifier.
    readAnswers();
    if (!m_connection)
        return;
    const qint64 now = m_since.elapsed();
    QHash<xcb_window_t, Pinged> stillThere;
    for (xcb_window_t window : launchWindows()) {
        if (!windowTakesPart(m_connection, window, m_protocols, m_ping))
            continue;
        Pinged pinged = m_pinged.value(window, Pinged{false, now});
        if (pinged.owesAnswer && now - pinged.lastHeard >= m_hungAfterMs) {
            giveUp();
            Q_EMIT m_owner->hung();
            return;
        }
        pinged.owesAnswer = true;
        stillThere.insert(window, pinged);
        ping(window);
    }
    // A window that has gone owes nothing.
    m_pinged = stillThere;
    xcb_flush(m_connection);
    readAnswers();
}

void HangWatch::Private::readAnswers()
{
    if (!m_connection)
        return;
    while (xcb_generic_event_t *event = xcb_poll_for_event(m_connection)) {
        if ((event->response_type & ~0x80) == XCB_CLIENT_MESSAGE) {
            const auto *message = reinterpret_cast<xcb_client_message_event_t *>(event);
            if (message->type == m_protocols && message->format == 32 &&
                message->data.data32[0] == m_ping) {
                const auto answered = m_pinged.find(xcb_window_t(message->data.data32[2]));
                if (answered != m_pinged.end())
                    *answered = Pinged{false, m_since.elapsed()};
            }
        }
        free(event);
    }
    // The server has gone: nothing more can be asked.
    if (xcb_connection_has_error(m_connection))
        giveUp();
}

QList<xcb_window_t> HangWatch::Private::launchWindows()
{
    const std::optional<ProcessSet> launch = launchProcesses(m_session);
    if (!launch)
        return {};
    // No window manager, no managed windows: nothing is judged now.
    const QList<xcb_window_t> clients = managedWindows(m_connection, &m_ewmh, m_screen);
    m_owners.learn(&m_ewmh, clients, m_knowsProcesses);
    const QSet<qint64> processes(launch->processes.cbegin(), launch->processes.cend());
    QList<xcb_window_t> windows;
    for (xcb_window_t window : clients) {
        if (processes.contains(m_owners.owner(window)))
            windows.append(window);
    }
    return windows;
}

void HangWatch::Private::ping(xcb_window_t window)
{
    // The program sends these back as they are: the time is our serial, the
    // window tells whose answer it is.
    sendProtocolMessage(m_connection, window, m_protocols, m_ping, m_nextPing++, {window});
}

HangWatch::HangWatch(qint64 pid, std::chrono::milliseconds hungAfter, QObject *parent)
    : QObject(parent), d(std::make_unique<Private>(this, pid, hungAfter))
{}

HangWatch::~HangWatch() = default;
