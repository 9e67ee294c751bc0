#pragma once

#include "run/Launcher.h"

#include <QHash>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>

// Sets aside an entry that fails as soon as it starts, launch after launch, so
// that a looping show neither flashes it on the screen every few seconds nor
// fills the run log with it. A launch is a quick failure when it could not
// start, or when the entry ended by itself within `quickFail` of its launch
// with an exit code other than 0 or a signal. An entry whose last `runs`
// launches were all quick failures is set aside for `setAside`. Any other end
// breaks the row: one that ran longer, one that Lantora ended (time limit,
// Skip, a hang), and one that ended at once but well (exit code 0: a script
// that does its work and exits), so such entries are never set aside. Once the
// time is over the entry is launched again; the row goes on from where it
// was, so a quick failure then sets it aside again at once, and a launch that
// is no quick failure clears it. Entries are told apart by their text in the
// list, so the same text twice counts as one entry.
class CrashLoopGuard
{
public:
    struct Rules
    {
        // Zero: nothing is ever set aside.
        std::chrono::milliseconds quickFail{2000};
        int runs = 3;
        std::chrono::milliseconds setAside{std::chrono::minutes(10)};
    };
    // A monotonic clock: now, since any fixed moment.
    using Clock = std::function<std::chrono::milliseconds()>;

    explicit CrashLoopGuard(Clock clock) : m_clock(std::move(clock)) {}

    void setRules(const Rules &rules) { m_rules = rules; }
    const Rules &rules() const { return m_rules; }

    // How the launch of `entry` went, and how long it ran (from its launch to
    // its end, not to the end of the wait for it). True when this sets the
    // entry aside.
    bool noteOutcome(const QString &entry, LaunchOutcome outcome, std::chrono::milliseconds ran);
    bool isSetAside(const QString &entry) const;

private:
    struct Record
    {
        int quickFailures = 0;
        // Set aside until then, on the clock.
        std::optional<std::chrono::milliseconds> until;
    };

    Clock m_clock;
    Rules m_rules;
    // Only entries in a row of quick failures.
    QHash<QString, Record> m_records;
};
