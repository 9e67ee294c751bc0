#pragma once

#include <QStyledItemDelegate>

// Draws the list's entries one line each, as wide as the list: a path too long
// for it is shortened in the middle and shown whole in a tooltip. Every line
// has the same height whatever its text, so the list never measures its
// entries' texts to lay them out. The entry that runs is drawn bold with "▶"
// before it; its text stays as it is.
class CheckListBoxDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    bool helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                   const QModelIndex &index) override;

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override;
};
