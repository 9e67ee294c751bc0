#pragma once

#include <QStyledItemDelegate>

#include <chrono>

// Draws the list's entries one line each, as wide as the list: a path too long
// for it is shortened in the middle and shown whole in a tooltip. Every line
// has the same height whatever its text, so the list never measures its
// entries' texts to lay them out. The entry that runs is drawn bold with "▶"
// before it; its text stays as it is. An entry's time limit shows at the right
// of its line, beside the entry's text rather than in it.
class CheckListBoxDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // "⏱ 1:30", "⏱ 1:00:00"; empty for no limit.
    static QString timeLimitLabel(std::chrono::seconds limit);

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    bool helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                   const QModelIndex &index) override;

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override;

private:
    // The entry as drawn: its line, less the room its time limit's label takes.
    QStyleOptionViewItem entryOption(const QStyleOptionViewItem &option,
                                     const QModelIndex &index) const;
};
