#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

enum class RunState
{
    Idle,
    Running,
    Stopping // a stop waits for the running program to end
};

// "idle", "running", "stopping".
QString runStateName(RunState state);

// The show as a script asks for it.
struct RunStatus
{
    RunState state = RunState::Idle;
    // The entry that runs: its position in the list (-1 once it is deleted),
    // its path and since when; an empty path while none runs.
    int entry = -1;
    QString path;
    QDateTime since;
    bool loop = false;
    // The opening hours' own words ("schedule=off", "schedule=on next=… start").
    QString schedule;
    // The screen's awake hold while a run is active: the routes that took, or
    // none and why ("off", "asking", or what the routes said); neither while
    // no run is.
    QStringList awakeRoutes;
    QString awakeReason;
    // The display as the opening hours last switched it ("on", "off",
    // "unknown"; empty before any switch), with the route or why there is none.
    QString display;
    QString displayRoute;
    QString displayReason;
    // Entries ended as hung since start-up, and the positions of the entries
    // that are set aside now.
    int hungCount = 0;
    QList<int> setAsideEntries;
    // While input holds the running entry: "yes" or "no", or "none" and why it
    // cannot; empty while the option is off.
    QString held;
    QString heldReason;
    // The run's pass (from 1) while a run goes on; 0 while none does.
    int pass = 0;
    // When the opening hours next start or end the show; invalid without one.
    QDateTime nextChange;
    bool nextChangeStarts = false;
    // The last entry that could not be started since start-up.
    struct Failure
    {
        QDateTime time;
        int entry = -1;
        QString path;
        QString reason;
    };
    std::optional<Failure> lastFailure;
    // When this Lantora started.
    QDateTime upSince;
};
