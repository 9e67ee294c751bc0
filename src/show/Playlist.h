#pragma once

#include "run/EntryList.h"

#include <QAbstractListModel>
#include <QList>
#include <QString>

#include <chrono>

// The entries of the show: a path text, a tick and a time limit each, in run
// order, and the mark of the entry that runs. The run reads it by position
// while the user may still edit it. Whole edits (a new list, an exchange, a
// deletion) are told to views as one change each, so their cost does not grow
// with the number of entries. A position beyond the end is the list's index
// error (AppError).
class Playlist : public QAbstractListModel, public EntryList
{
    Q_OBJECT

public:
    // data() of an entry's time limit in seconds; 0 for none.
    static constexpr int TimeLimitRole = Qt::UserRole;
    // True for the entry that runs.
    static constexpr int PlayingRole = Qt::UserRole + 1;
    // Why the entry last failed to start; empty once it starts again.
    static constexpr int FailureRole = Qt::UserRole + 2;
    // Why the run set the entry aside; empty once it is tried again.
    static constexpr int SetAsideRole = Qt::UserRole + 3;

    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

    int count() const override { return int(m_entries.size()); }
    QString text(int index) const override;
    bool isTicked(int index) const override;
    void setTicked(int index, bool ticked);
    // Kept with the entry when it moves; none for a new entry.
    std::chrono::seconds timeLimit(int index) const override;
    void setTimeLimit(int index, std::chrono::seconds limit);

    QStringList texts() const;
    // Replaces the list with these entries, unticked.
    void setTexts(const QStringList &texts);
    void append(const QString &text);
    // Swaps two entries whole: tick, limit and mark move with their text.
    void exchange(int a, int b);
    void remove(int index);
    void clear() { setTexts({}); }

    // The entry that runs; -1 (or a position that no longer exists) for none.
    // The mark is part of its entry, so it goes wherever the entry goes, and
    // goes with it when it is deleted. Both walk the list: once per launch or
    // status.
    void setPlaying(int index);
    int playingEntry() const;
    // Marks the entry at `index` as failed for `reason` (none: empty). Not
    // stored; a position that no longer exists is let go.
    void setFailure(int index, const QString &reason);
    // Marks the entry at `index` as set aside for `reason` (none: empty), as
    // setFailure() does.
    void setSetAside(int index, const QString &reason);

Q_SIGNALS:
    // What is stored of the list changed: its texts, ticks or limits (the
    // playing mark is not stored).
    void edited();

private:
    struct Entry
    {
        QString text;
        bool ticked = false;
        bool playing = false;
        QString failure;
        QString setAside;
        std::chrono::seconds timeLimit{0}; // none
    };

    // Throws the list's index error unless `index` is an entry's position.
    void requireEntry(int index) const;
    void changed(int row, const QList<int> &roles);

    QList<Entry> m_entries;
};
