/*
 * Holds the show's entries as a one-column list model for views and as an EntryList for the run.
 * Reads and edits by position throw the list's index error for a bad position. The marks set by
 * the run (playing, failure, set aside) skip such a position silently instead. Every change tells
 * views through dataChanged or row signals. Only changes to text, tick or limit emit edited(),
 * because only these are stored. A call that sets a value the entry already has sends nothing.
 */
#include "show/Playlist.h"

#include "platform/AppError.h"

#include <algorithm>

int Playlist::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_entries.size());
}

QVariant Playlist::data(const QModelIndex &index, int role) const
{
    // An invalid index or a row past the end gives an empty QVariant.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid))
        return {};
    const Entry &shown = m_entries.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
        return shown.text;
    case Qt::CheckStateRole:
        return shown.ticked ? Qt::Checked : Qt::Unchecked;
    case PlayingRole:
        return shown.playing;
    case FailureRole:
        return shown.failure;
    case SetAsideRole:
        return shown.setAside;
    case TimeLimitRole:
        return qint64(shown.timeLimit.count());
    default:
        return {};
    }
}

bool Playlist::setData(const QModelIndex &index, const QVariant &value, int role)
{
    // Only the tick can be edited from a view; the other roles fail.
    if (role != Qt::CheckStateRole || !checkIndex(index, CheckIndexOption::IndexIsValid))
        return false;
    // Any state other than Checked, partly checked included, unticks.
    setTicked(index.row(), value.value<Qt::CheckState>() == Qt::Checked);
    return true;
}

Qt::ItemFlags Playlist::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable |
           Qt::ItemNeverHasChildren;
}

void Playlist::requireEntry(int index) const
{
    // Negative positions and positions at or past count() both fail.
    if (index < 0 || index >= count())
        throw AppError(listIndexErrorText(index));
}

QString Playlist::text(int index) const
{
    requireEntry(index);
    return m_entries.at(index).text;
}

bool Playlist::isTicked(int index) const
{
    requireEntry(index);
    return m_entries.at(index).ticked;
}

std::chrono::seconds Playlist::timeLimit(int index) const
{
    requireEntry(index);
    return m_entries.at(index).timeLimit;
}

void Playlist::setTicked(int index, bool ticked)
{
    requireEntry(index);
    bool &tick = m_entries[index].ticked;
    // No signal for an unchanged tick, so a view's repeated edit does not mark the list edited.
    if (tick == ticked)
        return;
    tick = ticked;
    changed(index, {Qt::CheckStateRole});
    Q_EMIT edited();
}

void Playlist::setTimeLimit(int index, std::chrono::seconds limit)
{
    requireEntry(index);
    std::chrono::seconds &stored = m_entries[index].timeLimit;
    if (stored == limit)
        return;
    stored = limit;
    changed(index, {TimeLimitRole});
    Q_EMIT edited();
}

void Playlist::exchange(int a, int b)
{
    requireEntry(a);
    requireEntry(b);
    m_entries.swapItemsAt(a, b);
    // An empty role list tells views that every role of the row may have changed, since the whole
    // entry moved.
    changed(a, {});
    changed(b, {});
    Q_EMIT edited();
}

void Playlist::remove(int index)
{
    requireEntry(index);
    // Row signals around the removal let views drop the row without a reset.
    beginRemoveRows({}, index, index);
    m_entries.removeAt(index);
    endRemoveRows();
    Q_EMIT edited();
}

QStringList Playlist::texts() const
{
    QStringList result;
    result.reserve(m_entries.size());
    for (const Entry &each : m_entries)
        result << each.text;
    return result;
}

void Playlist::setTexts(const QStringList &texts)
{
    // A list of its own: clear() would keep the room of a long list for good.
    QList<Entry> entries;
    entries.reserve(texts.size());
    for (const QString &text : texts)
        entries.append({text, false});
    // A reset tells views the whole list changed at once, however many rows it has.
    beginResetModel();
    m_entries = std::move(entries);
    endResetModel();
    Q_EMIT edited();
}

void Playlist::append(const QString &text)
{
    const int row = int(m_entries.size());
    beginInsertRows({}, row, row);
    m_entries.append({text, false});
    endInsertRows();
    Q_EMIT edited();
}

void Playlist::setPlaying(int index)
{
    // A position past the end clears the mark, as -1 does; any negative index also only clears.
    if (index >= count())
        index = -1;
    const int previous = playingEntry();
    // The same entry again changes nothing and sends no signal.
    if (previous == index)
        return;
    if (previous >= 0) {
        m_entries[previous].playing = false;
        changed(previous, {PlayingRole});
    }
    if (index >= 0) {
        m_entries[index].playing = true;
        changed(index, {PlayingRole});
    }
}

void Playlist::setFailure(int index, const QString &reason)
{
    // A run may name a position the user has since deleted, so a bad one is ignored rather than
    // thrown.
    if (index < 0 || index >= count() || m_entries.at(index).failure == reason)
        return;
    m_entries[index].failure = reason;
    changed(index, {FailureRole});
}

void Playlist::setSetAside(int index, const QString &reason)
{
    if (index < 0 || index >= count() || m_entries.at(index).setAside == reason)
        return;
    m_entries[index].setAside = reason;
    changed(index, {SetAsideRole});
}

int Playlist::playingEntry() const
{
    const auto marked = std::find_if(m_entries.cbegin(), m_entries.cend(),
                                     [](const Entry &each) { return each.playing; });
    // The first marked entry's position, found by walking the list; -1 when none is marked.
    return marked == m_entries.cend() ? -1 : int(marked - m_entries.cbegin());
}

void Playlist::changed(int row, const QList<int> &roles)
{
    // index(row) of the list model, in column 0.
    const QModelIndex changedIndex = index(row);
    Q_EMIT dataChanged(changedIndex, changedIndex, roles);
}
