#pragma once

#include <QAbstractListModel>
#include <QList>
#include <QString>

#include <chrono>

// The entries behind the list: a path text and a tick each, in run order. Whole
// edits (a new list, an exchange, a deletion) are told to the view as one
// change each, so their cost does not grow with the number of entries.
class CheckListBoxModel : public QAbstractListModel
{
    Q_OBJECT

public:
    // What the list holds and shows of one entry. Anything more shown beside an
    // entry (a mark, a label) belongs here and in data(), so that it moves with
    // the entry when entries are exchanged.
    struct Entry
    {
        QString text;
        bool ticked = false;
        bool playing = false;              // the entry that runs
        std::chrono::seconds timeLimit{0}; // none
    };

    // data() of an entry's time limit in seconds; 0 for none.
    static constexpr int TimeLimitRole = Qt::UserRole;
    // True for the entry that runs.
    static constexpr int PlayingRole = Qt::UserRole + 1;

    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

    // Rows must exist: the list checks positions before it calls these.
    const Entry &entry(int row) const { return m_entries.at(row); }
    void setTicked(int row, bool ticked);
    void setTimeLimit(int row, std::chrono::seconds limit);
    void exchange(int a, int b);
    void remove(int row);

    QStringList texts() const;
    // Replaces every entry with unticked ones.
    void setTexts(const QStringList &texts);
    void append(const QString &text);

    // The entry that runs, -1 for none. The mark is part of its entry, so it goes
    // wherever the entry goes. Both walk the list: once per launch or status.
    void setPlaying(int row);
    int playingRow() const;

private:
    void changed(int row, const QList<int> &roles);

    QList<Entry> m_entries;
};
