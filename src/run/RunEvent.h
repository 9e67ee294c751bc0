#pragma once

#include "platform/CloseStep.h"
#include "platform/ProcessExit.h"

#include <QDateTime>
#include <QString>

#include <optional>

// How an entry was launched.
enum class LaunchRoute
{
    Direct, // the program file itself
    Shell   // opened as the desktop would
};

// Something that happened in a run, as the run log records it and the window
// shows it.
struct RunEvent
{
    enum class Type
    {
        Launch,   // an entry was started: entry, path, route, pid (-1 when none of ours)
        End,      // it ended: as Launch, with exit (when known) and ranMs
        Failure,  // it could not be started: entry, path, route, reason
        Limit,    // its time limit ended it: as Launch, with closeStep and survivors
        Skip,     // Skip ended it: as Launch, with closeStep and survivors
        Hung,     // its window stopped answering and it was ended: as Skip
        Stop,     // a stop took effect after this entry
        NewPass,  // Loop began pass number `pass`
        Quit,     // the program is ending
        Awake,    // a run's hold of the screen: reason has the routes that took
                  // ("screensaver,dpms"), or "none reason=" and why
        Display,  // the display was switched: reason has "off route=dpms", or
                  // "unknown route=none reason=" and why
        Backdrop, // the backdrop's picture cannot be shown: path, reason
        SetAside, // it failed at once too often and is skipped for a while: entry,
                  // path (as in the list), reason
        Adopt,    // an entry that an earlier Lantora launched and that still runs is
                  // waited for again: as Launch, with ranMs since its real start
        Resume,   // the show goes on where an earlier Lantora left it: entry, pass;
                  // the reason when it starts from the top instead
        Input,    // someone used the entry: entry, path, began, and ranMs from the
                  // first input to the last
        Fleet     // the link to the fleet's broker: reason says what became of it
    };

    Type type = Type::Launch;
    QDateTime time = QDateTime::currentDateTime();
    int entry = -1; // the position in the list, -1 for none
    QString path;
    std::optional<LaunchRoute> route;
    qint64 pid = -1;
    std::optional<ProcessExit> exit;
    qint64 ranMs = -1;
    QString reason;
    // How far the close of an entry that its limit, Skip or a hang ended had to go,
    // and how many of its processes even the kill left running.
    std::optional<CloseStep> closeStep;
    int survivors = 0;
    int pass = 0;
    QDateTime began;
};

// Told of every event of a run as it happens, on the UI thread.
class RunObserver
{
public:
    virtual ~RunObserver() = default;
    virtual void runEvent(const RunEvent &event) = 0;
};

// A moment as ISO 8601 text with its offset from UTC, to the second
// ("2026-12-17T10:04:05+01:00"), or to the millisecond.
QString isoTime(const QDateTime &time, bool milliseconds = false);

// `text` on one line that drives no terminal, for the run log and the status
// line: a backslash is doubled (\\); a tab, line feed and carriage return
// become \t, \n and \r; every other control character (C0, DEL, C1) and the
// line and paragraph separators become \u and four hex digits (\u001b for ESC).
QString escapedText(QStringView text);
