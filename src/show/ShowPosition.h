#pragma once

#include "run/Launcher.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// Where the show stands, as a Lantora started again after a crash, a kill or
// a hang goes on from it (--resume): kept on the disk at each step of the run.
struct ShowPosition
{
    // The list the position is in (see listIdentity()).
    QByteArray list;
    bool running = false;
    // A Stop waits for the entry that runs.
    bool stopPending = false;
    // Started by hand outside the opening hours: runs until the next one ends.
    bool heldByHand = false;
    int pass = 1;
    // The run's position: the entry that runs, or the last one it came to.
    int position = 0;
    // The entry that runs, while one does.
    bool entryRunning = false;
    qint64 pid = -1;
    LaunchRoute route = LaunchRoute::Direct;
    QString path;
    QDateTime since;
    // The entry's program as the system knows it (see ProcessIdentity.h).
    std::optional<quint64> processStart;
    QByteArray boot;
    // When Lantora last quit on purpose (Quit, --quit, the end of the
    // session); invalid from the next step of a run on.
    QDateTime quitAt;

    // One "key=value" line each; the path percent-encoded.
    QByteArray encode() const;
    // Nothing for a text that is no position of ours.
    static std::optional<ShowPosition> decode(const QByteArray &text);
    friend bool operator==(const ShowPosition &, const ShowPosition &) = default;
};

// What tells one list from another: its entries' texts, in order.
QByteArray listIdentity(const QStringList &entries);

// How a resumed show goes on.
struct ResumePlan
{
    // Nothing to go on from (no show ran, or the list changed): a start from
    // the top, `reason` saying why when there was a show.
    bool fromTop = true;
    QString reason;
    int pass = 1;
    int position = 0;
    bool stopPending = false;
    bool heldByHand = false;
    // The entry that still runs from before, to be waited for.
    std::optional<AdoptedLaunch> adopted;
};

// launchRunsOn: whether a launch still runs (launchRunsOn() of ProcessIdentity.h).
struct ResumeContext
{
    QByteArray list;
    QByteArray boot;
    QDateTime now;
    std::function<bool(qint64 pid, quint64 startTime)> launchRunsOn;
};

// The entry that ran is adopted when its launch still runs (its program, with
// the same pid and start time, or what it handed over to); when it has ended
// since, the show goes on with the next entry; after a reboot, when it cannot
// have run on, with that entry.
ResumePlan planResume(const std::optional<ShowPosition> &saved, const ResumeContext &context);

// The position's file, written whole or not at all.
class ShowPositionFile
{
public:
    explicit ShowPositionFile(QString path) : m_path(std::move(path)) {}

    // $XDG_STATE_HOME/Pelmora/Lantora/show.state (on Windows under the local
    // application data folder).
    static QString defaultPath();

    const QString &path() const { return m_path; }
    std::optional<ShowPosition> read() const;
    // Writes the position unless it is the one written last. A failure is said
    // once on standard error; the show goes on.
    void write(const ShowPosition &position);
    // Notes a quit on purpose in the position last written, which stays as it
    // was for the next --resume. False when there is none.
    bool noteQuit(const QDateTime &when);

private:
    QString m_path;
    std::optional<ShowPosition> m_written;
    bool m_warned = false;
};
