#pragma once

#include "run/EntryList.h"

#include <QListWidget>

// The list of entries: a path text and a tick each, in run order, at most one
// selected. The run reads it by position while the user may still edit it.
class CheckListBox : public QListWidget, public EntryList
{
    Q_OBJECT

public:
    explicit CheckListBox(QWidget *parent = nullptr);

    int count() const override { return QListWidget::count(); }
    // Both throw the list's index error for a position beyond the end.
    QString text(int index) const override;
    bool isTicked(int index) const override;
    void setTicked(int index, bool ticked);

    QStringList texts() const;
    void setTexts(const QStringList &texts);
    void appendEntry(const QString &text);
    // Swaps two entries whole, tick included; the selection moves with its entry.
    void exchange(int a, int b);
    void deleteEntry(int index);

    // The selected entry, or entry 0 when none is selected.
    int selectedOrFirst() const;

private:
    QListWidgetItem *entry(int index) const;
};
