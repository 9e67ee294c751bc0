#pragma once

#include <QString>

// What the watcher did and why, one line each: the time with its offset from
// UTC, the event and its detail, separated by tabs. Said on standard error
// (the journal, under a service manager) and appended to a file beside the run
// log, which starts anew as watch.log.1 once it passes a megabyte.
class WatchLog
{
public:
    explicit WatchLog(QString path) : m_path(std::move(path)) {}

    // $XDG_STATE_HOME/Pelmora/Lantora/watch.log (on Windows under the local
    // application data folder).
    static QString defaultPath();

    void write(const QString &event, const QString &detail = {});

private:
    QString m_path;
    bool m_warned = false;
};
