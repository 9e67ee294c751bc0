#pragma once

#include "run/RunEvent.h"

#include <QByteArray>
#include <QString>

// The run log: every event of a run as one tab-separated UTF-8 line, appended
// to a file kept below a size cap. A log that cannot be written never disturbs
// the run: it is said once on standard error, and the run goes on.
class RunLog : public RunObserver
{
public:
    static constexpr qint64 DefaultCapBytes = 1024 * 1024;

    // run.log in Lantora's folder of the user's state folder.
    static QString defaultPath();

    // A full file is renamed to `path` + ".1", replacing the old one, and a new
    // one begins.
    explicit RunLog(QString path, qint64 capBytes = DefaultCapBytes);

    void runEvent(const RunEvent &event) override;

    // time, event, entry, path, route, pid, detail; no line end.
    static QByteArray line(const RunEvent &event);

private:
    bool append(const QByteArray &text);

    QString m_path;
    qint64 m_capBytes;
    bool m_warned = false;
};
