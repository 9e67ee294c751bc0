#pragma once

#include "run/EntryList.h"

#include <QListView>

#include <optional>

class CheckListBoxModel;

// The list of entries: a path text and a tick each, in run order, at most one
// selected. The run reads it by position while the user may still edit it.
// Every line has the same height, so that a long list is filled and edited
// without measuring its texts.
class CheckListBox : public QListView, public EntryList
{
    Q_OBJECT

public:
    explicit CheckListBox(QWidget *parent = nullptr);

    int count() const override;
    // Both throw the list's index error for a position beyond the end.
    QString text(int index) const override;
    bool isTicked(int index) const override;
    void setTicked(int index, bool ticked);
    // Kept with the entry when it moves; none for a new entry.
    std::chrono::seconds timeLimit(int index) const override;
    void setTimeLimit(int index, std::chrono::seconds limit);

    QStringList texts() const;
    // Replaces the list with these entries, unticked.
    void setTexts(const QStringList &texts);
    void appendEntry(const QString &text);
    // Swaps two entries whole, tick included; the selection moves with its entry.
    void exchange(int a, int b);
    void deleteEntry(int index);
    void clear();

    // The selected entry, or entry 0 when none is selected.
    int selectedOrFirst() const;
    std::optional<int> selectedEntry() const;

    // Marks the entry that runs (bold, with "▶" before it) without touching its
    // text, tick or selection; -1 takes the mark away. The mark moves with its
    // entry, and goes with it when it is deleted.
    void setPlayingEntry(int index);
    int playingEntry() const;

private:
    // Throws the list's index error unless `index` is an entry's position.
    void requireEntry(int index) const;

    CheckListBoxModel *m_model;
};
