#include "platform/Activation.h"

#include "platform/WaylandClient_linux.h"

#include <QtGlobal>

#include <xdg-activation-v1-client-protocol.h>

namespace {
// The later start waits this long at most for the compositor's token.
constexpr int TokenTimeoutMs = 1000;

// A token from the compositor, asked without a surface or an input event of
// ours (the later start shows no window): wlroots compositors grant it.
QByteArray compositorToken()
{
    const std::unique_ptr<WaylandClient> client = WaylandClient::open();
    auto *activation =
        client ? client->bind<xdg_activation_v1>(&xdg_activation_v1_interface, 1) : nullptr;
    if (!activation)
        return {};
    QByteArray token;
    static const xdg_activation_token_v1_listener Listener{
        [](void *data, xdg_activation_token_v1 *, const char *granted) {
            *static_cast<QByteArray *>(data) = granted;
        }};
    xdg_activation_token_v1 *request = xdg_activation_v1_get_activation_token(activation);
    xdg_activation_token_v1_add_listener(request, &Listener, &token);
    xdg_activation_token_v1_commit(request);
    // The token comes before the answer to a round trip asked after it.
    client->roundtrip(TokenTimeoutMs);
    xdg_activation_token_v1_destroy(request);
    xdg_activation_v1_destroy(activation);
    return token;
}
} // namespace

QByteArray startupActivationToken()
{
    QByteArray token = qgetenv("XDG_ACTIVATION_TOKEN");
    return token.isEmpty() ? qgetenv("DESKTOP_STARTUP_ID") : token;
}

QByteArray activationTokenToSend()
{
    const QByteArray given = startupActivationToken();
    return given.isEmpty() ? compositorToken() : given;
}

void forgetStartupActivationToken()
{
    qunsetenv("XDG_ACTIVATION_TOKEN");
    qunsetenv("DESKTOP_STARTUP_ID");
}

void activateWithToken(const QByteArray &token, const std::function<void()> &activate)
{
    // On Wayland, Qt hands the compositor the token it finds in the environment
    // when the window asks for the focus. Removed at once, so launched programs
    // never inherit it.
    if (!token.isEmpty())
        qputenv("XDG_ACTIVATION_TOKEN", token);
    activate();
    qunsetenv("XDG_ACTIVATION_TOKEN");
}
