#pragma once

#include <QDateTime>
#include <QList>
#include <QString>

enum class RunState
{
    Idle,
    Running,
    Stopping // a stop waits for the running program to end
};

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
    // Entries ended as hung since start-up, and the positions of the entries
    // that are set aside now.
    int hungCount = 0;
    QList<int> setAsideEntries;
};
