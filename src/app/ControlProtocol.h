#pragma once

#include "run/RunStatus.h"

#include <QByteArray>

#include <optional>

// What a later start asks of the running instance over the single-instance
// socket: one request line, answered with one reply line.
enum class ControlCommand
{
    Activate, // come forward; the argument is the desktop's activation token
    Start,    // the Start action
    Stop,     // the Stop action
    Skip,     // the 次へ action
    Quit,     // the Quit command
    Status,   // answered with the status line; with the argument "json", as JSON
};

struct ControlRequest
{
    ControlCommand command = ControlCommand::Activate;
    QByteArray argument;
};

// The replies. A request that was carried out gets "OK", followed by its answer
// where it has one.
namespace ControlReply {
inline const QByteArray Ok = QByteArrayLiteral("OK");
// The instance is closing: whoever needs it running waits until it has gone.
inline const QByteArray Closing = QByteArrayLiteral("CLOSING");
// An instance of another version that does not know the request.
inline const QByteArray Unknown = QByteArrayLiteral("UNKNOWN");
} // namespace ControlReply

QByteArray encodeRequest(const ControlRequest &request);
// Nothing for a line that is no request of ours.
std::optional<ControlRequest> decodeRequest(const QByteArray &line);

// "state=running entry=2 path=/srv/demo/b.mp4 since=2026-12-17T10:04:05+01:00
// loop=on schedule=off awake=screensaver,dpms hung=1 set-aside=0,3": entry,
// path and since only while an entry runs; awake only while a run is
// ("awake=none reason=…" when nothing holds the screen); "display=off
// display-route=dpms" once the opening hours have switched the display; hung
// (entries ended as hung since start-up) once there is one, set-aside (the
// positions of the entries set aside now) while there are any. A value with a
// space, a quote or a backslash in it is quoted.
QByteArray statusLine(const RunStatus &status);

// The argument of Status that asks for JSON.
inline const QByteArray JsonStatus = QByteArrayLiteral("json");
