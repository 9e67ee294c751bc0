#pragma once

#include "run/RunEvent.h"

#include <QByteArray>
#include <QString>

class QFile;
class QJsonObject;

// The run log: every event of a run as one tab-separated UTF-8 line, appended
// to a file that is moved aside when full; the older files are kept up to a
// number. A log that cannot be written never disturbs the run: it is said
// once on standard error, and the run goes on.
class RunLog : public RunObserver
{
public:
    // run.log.1 (the newest) to run.log.9 beside run.log.
    static constexpr int OlderFileCount = 9;

    // run.log in Lantora's folder of the user's state folder.
    static QString defaultPath();

    // The log and its older files together take at most `capacityBytes`: each
    // file a tenth of it.
    RunLog(QString path, qint64 capacityBytes);

    QString path() const { return m_path; }

    void setCapacity(qint64 capacityBytes) { m_capacityBytes = capacityBytes; }

    void runEvent(const RunEvent &event) override;

    // time, event, entry, path, route, pid, detail; no line end.
    static QByteArray line(const RunEvent &event);
    // The same fields as an object, for those who read events as JSON.
    static QJsonObject json(const RunEvent &event);

private:
    bool append(const QByteArray &line, QString *reason);
    bool open(QFile &file, QString *reason) const;
    // The full log becomes run.log.1, each older file moves one place on, and
    // the oldest goes.
    void moveAside() const;
    QString olderFile(int number) const;

    QString m_path;
    qint64 m_capacityBytes;
    bool m_warned = false;
};
