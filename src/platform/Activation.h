#pragma once

#include <QByteArray>

#include <functional>

// Letting our window take the focus when a later start asks it to come
// forward. The desktop gives each start a token for that (Wayland's
// XDG_ACTIVATION_TOKEN, or X11's DESKTOP_STARTUP_ID), which the later start
// sends along. Windows has no token: there the later start allows the running
// instance to come forward (allowPeerToComeForward()).

// The token this start was given; empty when none.
QByteArray startupActivationToken();

// The token a later start sends along: the one it was given, else, on
// Wayland, a fresh one asked of the compositor (a start from a terminal or a
// script has none, and without one the compositor keeps the window back).
// Empty when there is none to have.
QByteArray activationTokenToSend();

// Our own start-up token is used up once the window is shown: the programs we
// launch must not inherit it.
void forgetStartupActivationToken();

// Runs `activate`, which activates our window, with the token a later start sent.
void activateWithToken(const QByteArray &token, const std::function<void()> &activate);
