/*
 * Keeps the show's position as key=value text and decides how a resumed show goes on from it. The
 * controller fills a ShowPosition, and ShowPositionFile::write() encodes it and swaps in the whole
 * file, skipping a copy of the last one written. On resume, read() decodes the file and
 * planResume() compares it with the current list, boot and process to choose the entry to go on
 * from. listIdentity() gives the hash that ties a position to its list.
 */
#include "show/ShowPosition.h"

#include "platform/SystemFolders.h"
#include "settings/AtomicFile.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QUrl>

namespace {
QByteArray flag(bool on)
{
    return on ? QByteArrayLiteral("1") : QByteArrayLiteral("0");
}
} // namespace

// The entry's fields are written only while an entry runs, and quit-at only when it is set. A
// missing process start is written empty, so decode() leaves it unset.
QByteArray ShowPosition::encode() const
{
    QList<std::pair<QByteArray, QByteArray>> fields = {
        {"list", list},
        {"running", flag(running)},
        {"stop-pending", flag(stopPending)},
        {"held-by-hand", flag(heldByHand)},
        {"pass", QByteArray::number(pass)},
        {"position", QByteArray::number(position)},
        {"entry-running", flag(entryRunning)},
    };
    if (entryRunning) {
        fields.append({
            {"pid", QByteArray::number(pid)},
            {"route", route == LaunchRoute::Direct ? "direct" : "shell"},
            {"path", QUrl::toPercentEncoding(path)},
            {"since", QByteArray::number(since.toMSecsSinceEpoch())},
            {"process-start", processStart ? QByteArray::number(*processStart) : QByteArray()},
            {"boot", boot},
        });
    }
    if (quitAt.isValid())
        fields.append({"quit-at", QByteArray::number(quitAt.toMSecsSinceEpoch())});
    QByteArray text;
    for (const auto &[key, value] : std::as_const(fields))
        text += key + '=' + value + '\n';
    return text;
}

// Lines without '=', or starting with it, are skipped, and a repeated key keeps its last value. A
// missing flag reads as false. The list, pass and position are required, and so are the pid and
// since while an entry runs.
std::optional<ShowPosition> ShowPosition::decode(const QByteArray &text)
{
    QMap<QByteArray, QByteArray> values;
    for (const QByteArray &line : text.split('\n')) {
        const qsizetype equals = line.indexOf('=');
        if (equals > 0)
            values.insert(line.left(equals), line.mid(equals + 1));
    }
    bool passOk = false;
    bool positionOk = false;
    ShowPosition position;
    position.list = values.value("list");
    position.running = values.value("running") == "1";
    position.stopPending = values.value("stop-pending") == "1";
    position.heldByHand = values.value("held-by-hand") == "1";
    position.pass = values.value("pass").toInt(&passOk);
    position.position = values.value("position").toInt(&positionOk);
    if (position.list.isEmpty() || !passOk || !positionOk || position.pass < 1 ||
        position.position < 0)
        return std::nullopt;
    bool quitOk = false;
    const qint64 quitAt = values.value("quit-at").toLongLong(&quitOk);
    if (quitOk)
        position.quitAt = QDateTime::fromMSecsSinceEpoch(quitAt);
    position.entryRunning = values.value("entry-running") == "1";
    if (position.entryRunning) {
        bool pidOk = false;
        bool sinceOk = false;
        bool startOk = false;
        position.pid = values.value("pid").toLongLong(&pidOk);
        position.route =
            values.value("route") == "shell" ? LaunchRoute::Shell : LaunchRoute::Direct;
        position.path = QUrl::fromPercentEncoding(values.value("path"));
        position.since = QDateTime::fromMSecsSinceEpoch(values.value("since").toLongLong(&sinceOk));
        const quint64 start = values.value("process-start").toULongLong(&startOk);
        if (startOk)
            position.processStart = start;
        position.boot = values.value("boot");
        if (!pidOk || !sinceOk)
            return std::nullopt;
    }
    return position;
}

// Each entry ends with a newline, so ["ab"] hashes "ab\n" while ["a","b"] hashes "a\nb\n": the two
// differ. The result is a hex SHA-256.
QByteArray listIdentity(const QStringList &entries)
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    for (const QString &entry : entries) {
        hash.addData(entry.toUtf8());
        hash.addData(QByteArrayView("\n"));
    }
    return hash.result().toHex();
}

// Take a saved position of 3. Between entries, the show goes on at 4. With an entry that still
// runs, it is adopted at 3. With one gone on the same boot, including one with no pid or no
// process start, the show goes on at 4. After another boot, it stays at 3.
ResumePlan planResume(const std::optional<ShowPosition> &saved, const ResumeContext &context)
{
    ResumePlan plan;
    if (!saved || !saved->running)
        return plan;
    if (saved->list != context.list) {
        plan.reason = QStringLiteral("the list has changed: from the top");
        return plan;
    }
    plan.fromTop = false;
    plan.pass = saved->pass;
    plan.position = saved->position;
    plan.stopPending = saved->stopPending;
    plan.heldByHand = saved->heldByHand;
    if (!saved->entryRunning) {
        // Between two entries: the last one is done.
        ++plan.position;
        return plan;
    }
    const bool stillRuns = saved->pid > 0 && saved->processStart && saved->boot == context.boot &&
                           context.launchRunsOn(saved->pid, *saved->processStart);
    if (stillRuns) {
        // Clamped at zero if the clock has gone back since the launch.
        const qint64 ranMs = std::max<qint64>(0, saved->since.msecsTo(context.now));
        plan.adopted =
            AdoptedLaunch{saved->pid, saved->path, saved->route, std::chrono::milliseconds(ranMs)};
    } else if (saved->boot == context.boot) {
        // It ended while no Lantora watched it.
        ++plan.position;
    }
    return plan;
}

QString ShowPositionFile::defaultPath()
{
    return QDir(userStateFolder()).filePath(QStringLiteral("Pelmora/Lantora/show.state"));
}

std::optional<ShowPosition> ShowPositionFile::read() const
{
    QFile file(m_path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // At most 64 KiB is read; a file that cannot be opened gives no position.
    return ShowPosition::decode(file.read(64 * 1024));
}

bool ShowPositionFile::noteQuit(const QDateTime &when)
{
    // The last position written in this process comes before the one on disk.
    std::optional<ShowPosition> position = m_written ? m_written : read();
    if (!position)
        return false;
    position->quitAt = when;
    write(*position);
    return true;
}

void ShowPositionFile::write(const ShowPosition &position)
{
    // m_written changes only on success, so after a failed write the same position is tried again
    // next time.
    if (m_written == position)
        return;
    QDir().mkpath(QFileInfo(m_path).path());
    AtomicFile file(m_path);
    if (file.prepare(position.encode()) && file.commit()) {
        m_written = position;
        return;
    }
    if (m_warned)
        return;
    m_warned = true;
    qWarning("Lantora: the show's position %s cannot be written: %s", qUtf8Printable(m_path),
             qUtf8Printable(file.errorString()));
}
