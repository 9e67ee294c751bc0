/*
 * Keeps a list of the compositor's globals as the registry announces and removes them, and binds
 * them on request. Incoming events are read by dispatchArrived when the read notifier fires.
 * Requests go out through flush, which turns the write notifier on only while the socket would
 * block. roundtrip runs its own poll loop against a deadline instead of the event loop. Once
 * checkConnection finds an error on the display, both notifiers are turned off, and flush and
 * dispatchArrived do nothing more.
 */
#include "platform/WaylandClient_linux.h"

#include <QDeadlineTimer>
#include <QSocketNotifier>

#include <wayland-client.h>

#include <poll.h>

#include <algorithm>
#include <cerrno>

namespace {
// A compositor that has not answered the first question by then counts as none.
constexpr int OpenTimeoutMs = 1000;
} // namespace

std::unique_ptr<WaylandClient> WaylandClient::open()
{
    // With neither variable set there is no compositor to reach, so no connection is tried.
    if (qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") &&
        qEnvironmentVariableIsEmpty("WAYLAND_SOCKET"))
        return nullptr;
    wl_display *display = wl_display_connect(nullptr);
    if (!display)
        return nullptr;
    // Once the client owns the display, returning nullptr after a failed roundtrip destroys the
    // client and disconnects.
    std::unique_ptr<WaylandClient> client(new WaylandClient(display));
    // The globals come in the answer to the registry request.
    if (!client->roundtrip(OpenTimeoutMs))
        return nullptr;
    return client;
}

WaylandClient::WaylandClient(wl_display *display) : m_display(display)
{
    // Static, because libwayland keeps using this listener for as long as the registry exists.
    static const wl_registry_listener RegistryListener{&globalAdded, &globalRemoved};
    m_registry = wl_display_get_registry(m_display);
    wl_registry_add_listener(m_registry, &RegistryListener, this);
    const int fd = wl_display_get_fd(m_display);
    m_readNotifier = new QSocketNotifier(fd, QSocketNotifier::Read, this);
    connect(m_readNotifier, &QSocketNotifier::activated, this, &WaylandClient::dispatchArrived);
    m_writeNotifier = new QSocketNotifier(fd, QSocketNotifier::Write, this);
    // A socket that can take more data is nearly always writable, so this notifier would fire
    // without end; flush turns it on only after a write would block.
    m_writeNotifier->setEnabled(false);
    connect(m_writeNotifier, &QSocketNotifier::activated, this, &WaylandClient::flush);
}

WaylandClient::~WaylandClient()
{
    // The objects made on the connection go with it: the compositor drops
    // every one of them (surfaces, inhibitors) when the client leaves.
    delete m_readNotifier;
    delete m_writeNotifier;
    wl_registry_destroy(m_registry);
    wl_display_disconnect(m_display);
}

void WaylandClient::globalAdded(void *data, wl_registry *, uint32_t name, const char *interface,
                                uint32_t version)
{
    auto *client = static_cast<WaylandClient *>(data);
    client->m_globals.append({name, interface, version});
    // Outputs announced during open()'s roundtrip are signalled before any caller can be
    // connected; bindOutputs() picks those up from the list.
    if (client->m_globals.last().interface == wl_output_interface.name)
        Q_EMIT client->outputAdded(name);
}

void WaylandClient::globalRemoved(void *data, wl_registry *, uint32_t name)
{
    auto *client = static_cast<WaylandClient *>(data);
    client->m_globals.removeIf([name](const Global &global) { return global.name == name; });
}

bool WaylandClient::offers(const wl_interface *interface) const
{
    return std::any_of(m_globals.cbegin(), m_globals.cend(), [interface](const Global &global) {
        return global.interface == interface->name;
    });
}

void *WaylandClient::bindGlobal(const wl_interface *interface, uint32_t maxVersion, uint32_t name)
{
    for (const Global &global : std::as_const(m_globals)) {
        // A name of 0 takes the first global with the interface; any other name takes only that
        // global. The version is the lower of the two: offered 4 with maxVersion 2 binds at 2.
        if (global.interface != interface->name || (name != 0 && global.name != name))
            continue;
        return wl_registry_bind(m_registry, global.name, interface,
                                std::min(global.version, maxVersion));
    }
    return nullptr;
}

QList<wl_output *> WaylandClient::bindOutputs()
{
    QList<wl_output *> outputs;
    for (const Global &global : std::as_const(m_globals)) {
        if (global.interface == wl_output_interface.name)
            outputs.append(bindOutput(global.name));
    }
    return outputs;
}

wl_output *WaylandClient::bindOutput(uint32_t name)
{
    return static_cast<wl_output *>(bindGlobal(&wl_output_interface, 2, name));
}

void WaylandClient::flush()
{
    if (m_failed)
        return;
    const bool sent = wl_display_flush(m_display) >= 0;
    // On a full socket, wl_display_flush fails with EAGAIN: the write notifier then calls flush
    // again once the socket is writable. Any other failure is checked as a broken connection.
    m_writeNotifier->setEnabled(!sent && errno == EAGAIN);
    if (!sent && errno != EAGAIN)
        checkConnection();
}

// Only what the socket holds is read; whatever another read already queued is
// dispatched first, as libwayland asks of every reader.
void WaylandClient::dispatchArrived()
{
    if (m_failed)
        return;
    // A nonzero result means events are already queued; nothing is read from the socket this time,
    // and the queued events are dispatched below.
    if (wl_display_prepare_read(m_display) == 0) {
        if (wl_display_read_events(m_display) < 0) {
            checkConnection();
            return;
        }
    }
    wl_display_dispatch_pending(m_display);
    // Handlers may have made requests, so these are sent now.
    flush();
    checkConnection();
}

bool WaylandClient::roundtrip(int timeoutMs)
{
    bool answered = false;
    static const wl_callback_listener SyncListener{[](void *data, wl_callback *callback, uint32_t) {
        *static_cast<bool *>(data) = true;
        wl_callback_destroy(callback);
    }};
    wl_callback *sync = wl_display_sync(m_display);
    wl_callback_add_listener(sync, &SyncListener, &answered);
    const QDeadlineTimer deadline(timeoutMs);
    while (!answered && !m_failed) {
        // Queued events, possibly including the sync answer, must be dispatched before a read can
        // be prepared.
        while (wl_display_prepare_read(m_display) != 0)
            wl_display_dispatch_pending(m_display);
        if (answered) {
            // A prepared read must be ended by reading or cancelling, so that other readers of the
            // display are not held up.
            wl_display_cancel_read(m_display);
            break;
        }
        wl_display_flush(m_display);
        pollfd socket{wl_display_get_fd(m_display), POLLIN, 0};
        // A negative timeoutMs gives a deadline that never expires; remainingTime then returns -1,
        // which poll takes as no limit. A poll result of 0 (time up) or below (error) ends the
        // wait.
        const int remaining = int(deadline.remainingTime());
        if (remaining == 0 || ::poll(&socket, 1, remaining) <= 0) {
            wl_display_cancel_read(m_display);
            break;
        }
        if (wl_display_read_events(m_display) < 0)
            checkConnection();
        wl_display_dispatch_pending(m_display);
        checkConnection();
    }
    // On an answer the listener has already destroyed the callback. Otherwise it is destroyed
    // here, so the listener can never write to answered once it is out of scope.
    if (!answered)
        wl_callback_destroy(sync);
    return answered;
}

void WaylandClient::checkConnection()
{
    // wl_display_get_error is nonzero once the display has hit a fatal protocol or socket error.
    if (m_failed || wl_display_get_error(m_display) == 0)
        return;
    m_failed = true;
    m_readNotifier->setEnabled(false);
    m_writeNotifier->setEnabled(false);
}
