#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

class ShowController;

// What the show is doing, in a few words: the window's status line and the
// tray icon's tooltip say the same.
struct ShowGlance
{
    enum class State
    {
        Idle,
        Running,
        Stopping // after the entry that runs
    };

    State state = State::Idle;
    int entry = -1;      // the running entry's position, -1 for none
    QString playing;     // its file name
    QStringList details; // the time it has left, the next change of the hours

    static ShowGlance of(const ShowController &show, const QDateTime &now);
    // Whether the details change with the clock: a time limit counts down.
    bool countsDown() const { return m_countsDown; }

    // "実行中 2: demo.mp4 ・ 残り 1:23 ・ 次の終了: 12/18 (Fri) 18:00"
    QString line() const;
    // "Lantora - demo.mp4", then a line for each detail.
    QString toolTip() const;

private:
    bool m_countsDown = false;
};
