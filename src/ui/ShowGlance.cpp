/*
 * Takes one snapshot of the show controller at a given moment: its run state, the running entry
 * and file name, a countdown of the entry's time limit, and the next scheduled change. line() and
 * toolTip() render that same snapshot, for the status line and the tray icon.
 */
#include "ui/ShowGlance.h"

#include "show/Playlist.h"
#include "show/ShowController.h"
#include "ui/TimeLimitText.h"

#include <QFileInfo>

#include <algorithm>

namespace {
QString fileName(const QString &path)
{
    // Falls back to the whole path when it has no file-name part, such as a path ending in a
    // separator.
    const QString name = QFileInfo(path).fileName();
    return name.isEmpty() ? path : name;
}
} // namespace

ShowGlance ShowGlance::of(const ShowController &show, const QDateTime &now)
{
    ShowGlance glance;
    const RunStatus status = show.status();
    // Every state other than Idle and Stopping shows as Running.
    glance.state = status.state == RunState::Idle       ? State::Idle
                   : status.state == RunState::Stopping ? State::Stopping
                                                        : State::Running;
    if (const auto playing = show.nowPlaying()) {
        glance.entry = status.entry;
        glance.playing = fileName(playing->path);
        const Playlist &list = show.playlist();
        // An entry position outside the playlist gets a limit of 0, so no countdown is shown.
        const bool listed = status.entry >= 0 && status.entry < list.count();
        if (const auto limit = listed ? list.timeLimit(status.entry) : std::chrono::seconds(0);
            limit > std::chrono::seconds(0)) {
            // Elapsed seconds are counted from the launch time. A 90 s limit launched at 10:00:00
            // and seen at 10:01:05 leaves 25 s. Past 10:01:30 the value floors at 0 and shows
            // "0:00".
            const std::chrono::seconds left(
                std::max<qint64>(0, limit.count() - playing->since.secsTo(now)));
            glance.details << QStringLiteral("残り ") + (left.count() > 0
                                                             ? TimeLimitText::format(left)
                                                             : QStringLiteral("0:00"));
            glance.m_countsDown = true;
        }
    }
    if (const auto next = show.nextChange())
        glance.details << (next->change == Scheduler::Change::Start
                               ? QStringLiteral("次の開始: ")
                               : QStringLiteral("次の終了: ")) +
                              next->when.toString(QStringLiteral("M/d (ddd) HH:mm"));
    return glance;
}

QString ShowGlance::line() const
{
    QString text;
    switch (state) {
    case State::Idle:
        text = QStringLiteral("停止中");
        break;
    case State::Running:
        text = QStringLiteral("実行中");
        break;
    case State::Stopping:
        text = QStringLiteral("この項目の後で停止");
        break;
    }
    if (!playing.isEmpty())
        text += QStringLiteral(" %1: %2").arg(entry + 1).arg(playing);
    for (const QString &detail : details)
        text += QStringLiteral(" ・ ") + detail;
    return text;
}

QString ShowGlance::toolTip() const
{
    QString tip = QStringLiteral("Lantora");
    if (!playing.isEmpty())
        tip += QStringLiteral(" - ") + playing;
    if (state == State::Stopping)
        tip += QStringLiteral("\nこの項目の後で停止");
    for (const QString &detail : details)
        tip += u'\n' + detail;
    return tip;
}
