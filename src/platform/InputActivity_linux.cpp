/*
 * Watches X11 input through XInput 2 raw events on a private xcb connection and turns them into
 * inputSeen signals. The connection is opened lazily by open(), either when the reason is first
 * asked for or when a watch starts, and it is closed again whenever watching stops. A socket
 * notifier on the connection's descriptor drives read(), which drains every queued event and emits
 * at most once per batch. After motion is seen, select() drops motion from the mask and a
 * single-shot timer restores it, so a moving pointer is reported about twice a second. A server
 * that breaks the connection ends the watch and is remembered as the reason.
 */
#include "platform/InputActivity.h"

#include "platform/EwmhDesktop_linux.h"
#include "platform/XInputModule_linux.h"

#include <QSocketNotifier>
#include <QTimer>

#include <cstdlib>
#include <optional>

namespace {
// A moving pointer sends hundreds of events a second; after one, motion is not
// asked for again until this has passed.
constexpr int MotionQuietMs = 500;
} // namespace

class SystemInputActivity::Private
{
public:
    explicit Private(SystemInputActivity *owner) : m_owner(owner)
    {
        m_motionQuiet.setSingleShot(true);
        m_motionQuiet.setInterval(MotionQuietMs);
        // When the quiet time ends, motion is asked for again; select() does nothing if the
        // connection has closed meanwhile.
        QObject::connect(&m_motionQuiet, &QTimer::timeout, owner, [this] { select(true); });
    }
    // close() does nothing when no connection is open.
    ~Private() { close(); }

    // Found out at the first question or watch; a server that goes says so.
    QString unavailableReason();
    void watch(bool on);

private:
    // Opens the connection once; the reason when it cannot be had.
    QString open();
    void close();
    // Asks for raw events of every device on the root window; motion only when `motion`.
    void select(bool motion);
    void read();

    SystemInputActivity *m_owner;
    xcb_connection_t *m_connection = nullptr;
    xcb_window_t m_root = XCB_WINDOW_NONE;
    const XInputModule *m_xinput = nullptr;
    uint8_t m_opcode = 0;
    QSocketNotifier *m_notifier = nullptr;
    QTimer m_motionQuiet;
    bool m_watching = false;
    // Unset until the first open attempt; an empty string means input can be seen, anything else
    // is the reason it cannot.
    std::optional<QString> m_unavailable;
};

QString SystemInputActivity::Private::unavailableReason()
{
    if (!m_unavailable) {
        m_unavailable = open();
        // A question alone does not keep the connection open: only a watch holds it.
        if (!m_watching)
            close();
    }
    return *m_unavailable;
}

QString SystemInputActivity::Private::open()
{
    // Already open because a watch holds it, so there is nothing to report.
    if (m_connection)
        return {};
    if (!qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        return QStringLiteral("a Wayland session does not show its input to programs");
    if (!isX11Session())
        return QStringLiteral("no X display");
    QString unloadable;
    const XInputModule *xinput = xinputModule(&unloadable);
    if (!xinput)
        return unloadable;
    int screen = 0;
    xcb_connection_t *connection = xcb_connect(nullptr, &screen);
    // Every failure after connecting goes through here, so a connection that no member holds is
    // disconnected before returning.
    const auto give = [&](const char *why) {
        xcb_disconnect(connection);
        return QString::fromLatin1(why);
    };
    if (xcb_connection_has_error(connection))
        return give("the X display cannot be reached");
    const xcb_query_extension_reply_t *extension =
        xcb_get_extension_data(connection, xinput->extension);
    if (!extension || !extension->present)
        return give("the X server has no XInput extension");
    // 2.2: raw events whatever grabs a device, and touches.
    xcb_input_xi_query_version_reply_t *version =
        xinput->queryVersionReply(connection, xinput->queryVersion(connection, 2, 2), nullptr);
    // Example: a reply of 2.1 gives false, while 2.2 or 3.0 gives true. A missing reply counts as
    // too old.
    const bool recent = version && (version->major_version > 2 ||
                                    (version->major_version == 2 && version->minor_version >= 2));
    std::free(version);
    if (!recent)
        return give("the X server's XInput is older than 2.2");
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
    // xcb_connect set `screen` to the display's default screen number; the iterator is stepped
    // that many times to reach that screen's root window.
    for (; screens.rem && screen > 0; --screen)
        xcb_screen_next(&screens);
    m_connection = connection;
    m_xinput = xinput;
    m_root = screens.data->root;
    m_opcode = extension->major_opcode;
    m_notifier =
        new QSocketNotifier(xcb_get_file_descriptor(m_connection), QSocketNotifier::Read, m_owner);
    QObject::connect(m_notifier, &QSocketNotifier::activated, m_owner, [this] { read(); });
    return {};
}

void SystemInputActivity::Private::close()
{
    if (!m_connection)
        return;
    m_motionQuiet.stop();
    // This may run inside the notifier's own signal.
    m_notifier->setEnabled(false);
    m_notifier->deleteLater();
    m_notifier = nullptr;
    xcb_disconnect(m_connection);
    m_connection = nullptr;
}

void SystemInputActivity::Private::watch(bool on)
{
    if (on == m_watching)
        return;
    if (on) {
        // Each new watch opens again and replaces the stored reason, so a display lost earlier is
        // tried once more.
        m_unavailable = open();
        if (!m_unavailable->isEmpty())
            return;
        m_watching = true;
        // Motion is included from the start because the quiet timer is not running yet.
        select(true);
    } else {
        m_watching = false;
        // Nothing of the desktop's input reaches us while not watching.
        close();
    }
}

void SystemInputActivity::Private::select(bool motion)
{
    if (!m_connection)
        return;
    struct
    {
        xcb_input_event_mask_t head;
        uint32_t mask;
    } events{{XCB_INPUT_DEVICE_ALL, 1}, 0};
    events.mask = XCB_INPUT_XI_EVENT_MASK_RAW_KEY_PRESS | XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_PRESS |
                  XCB_INPUT_XI_EVENT_MASK_RAW_TOUCH_BEGIN;
    if (motion)
        events.mask |= XCB_INPUT_XI_EVENT_MASK_RAW_MOTION;
    m_xinput->selectEvents(m_connection, m_root, 1, &events.head);
    xcb_flush(m_connection);
}

void SystemInputActivity::Private::read()
{
    bool input = false;
    bool motion = false;
    while (xcb_generic_event_t *event = xcb_poll_for_event(m_connection)) {
        // The top bit marks an event sent by another client; it is masked off before comparing.
        if ((event->response_type & 0x7f) == XCB_GE_GENERIC) {
            const auto *generic = reinterpret_cast<xcb_ge_generic_event_t *>(event);
            // Generic events of other extensions are freed but do not count as input.
            if (generic->extension == m_opcode) {
                input = true;
                motion = motion || generic->event_type == XCB_INPUT_RAW_MOTION;
            }
        }
        std::free(event);
    }
    // Checked after draining, so events that arrived before the break are still freed.
    if (xcb_connection_has_error(m_connection)) {
        // The server has gone: nothing more will come.
        m_unavailable = QStringLiteral("the X display has gone");
        m_watching = false;
        close();
        return;
    }
    // Example: a steadily moving pointer gives one signal, then no motion for 500 ms, then motion
    // is selected again. Keys, buttons and touches are still reported meanwhile.
    if (motion && !m_motionQuiet.isActive()) {
        select(false);
        m_motionQuiet.start();
    }
    // One signal per drained batch, however many events it held.
    if (input)
        Q_EMIT m_owner->inputSeen();
}

SystemInputActivity::SystemInputActivity(QObject *parent)
    : InputActivity(parent), d(std::make_unique<Private>(this))
{}

SystemInputActivity::~SystemInputActivity() = default;

QString SystemInputActivity::unavailableReason() const
{
    return d->unavailableReason();
}

void SystemInputActivity::watch(bool on)
{
    d->watch(on);
}
