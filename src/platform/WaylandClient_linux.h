#pragma once

#include <QList>
#include <QObject>

#include <memory>

struct wl_display;
struct wl_interface;
struct wl_output;
class QSocketNotifier;

// A connection of Lantora's own to the Wayland compositor, beside Qt's (which
// offers no public way to speak other protocols on it), as Lantora keeps its
// own X connection. Events are read on the event loop of the thread that
// opened it, through the connection's socket. Only open() waits for the
// compositor, for its list of globals (a local answer, a second at most), and
// roundtrip(), for the one-shot callers that have no event loop to spare (the
// later start's activation token).
class WaylandClient : public QObject
{
    Q_OBJECT

public:
    // The session's compositor (WAYLAND_DISPLAY) with the globals it offers;
    // nothing where there is none or it does not answer within a second.
    static std::unique_ptr<WaylandClient> open();
    ~WaylandClient() override;

    // Whether the compositor offers `interface`.
    bool offers(const wl_interface *interface) const;
    // The first global offering `interface`, bound at its version but no
    // higher than `maxVersion`; nullptr where it is not offered.
    template <typename Proxy> Proxy *bind(const wl_interface *interface, uint32_t maxVersion)
    {
        return static_cast<Proxy *>(bindGlobal(interface, maxVersion));
    }
    // Every output the compositor has now, bound at version 2 at most (its
    // scale, for a listener that wants it); outputAdded() tells of later ones.
    QList<wl_output *> bindOutputs();
    // The output that is global `name`, bound as above.
    wl_output *bindOutput(uint32_t name);

    // Sends the requests made so far; call it after each batch.
    void flush();
    // Handles the events that have arrived, without waiting for any: for a
    // caller that must see the latest before the event loop gets to them.
    void dispatchArrived();
    // Waits until the compositor has handled everything asked so far and its
    // answers are dispatched; false after `timeoutMs`, or when the connection
    // has failed.
    bool roundtrip(int timeoutMs);

Q_SIGNALS:
    // A screen came: the output that is global `name` (see bindOutput()).
    void outputAdded(uint32_t name);

private:
    struct Global
    {
        uint32_t name;
        QByteArray interface;
        uint32_t version;
    };

    explicit WaylandClient(wl_display *display);
    void *bindGlobal(const wl_interface *interface, uint32_t maxVersion, uint32_t name = 0);
    void checkConnection();

    static void globalAdded(void *data, struct wl_registry *registry, uint32_t name,
                            const char *interface, uint32_t version);
    static void globalRemoved(void *data, struct wl_registry *registry, uint32_t name);

    wl_display *m_display;
    struct wl_registry *m_registry = nullptr;
    QList<Global> m_globals;
    QSocketNotifier *m_readNotifier = nullptr;
    // Only while the socket is full: what is left is sent once it takes more.
    QSocketNotifier *m_writeNotifier = nullptr;
    // The compositor closed the connection or refused a request: nothing made
    // on it works any more, and it is read no more.
    bool m_failed = false;
};
