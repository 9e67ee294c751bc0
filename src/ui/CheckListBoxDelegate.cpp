#include "ui/CheckListBoxDelegate.h"

#include "ui/CheckListBoxModel.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QHelpEvent>
#include <QToolTip>

namespace {
QStyle *styleOf(const QStyleOptionViewItem &option)
{
    return option.widget ? option.widget->style() : QApplication::style();
}
} // namespace

QSize CheckListBoxDelegate::sizeHint(const QStyleOptionViewItem &option,
                                     const QModelIndex &index) const
{
    // Latin and Japanese script together: a line is tall enough for either,
    // whatever the entry holds. No width: lines take the list's width.
    QStyleOptionViewItem sample = option;
    initStyleOption(&sample, index);
    sample.text = QStringLiteral("Ág通常");
    const QSize size =
        styleOf(sample)->sizeFromContents(QStyle::CT_ItemViewItem, &sample, {}, sample.widget);
    return {0, size.height()};
}

bool CheckListBoxDelegate::helpEvent(QHelpEvent *event, QAbstractItemView *view,
                                     const QStyleOptionViewItem &option, const QModelIndex &index)
{
    if (event->type() != QEvent::ToolTip || !index.isValid())
        return QStyledItemDelegate::helpEvent(event, view, option, index);
    QStyleOptionViewItem shown = option;
    initStyleOption(&shown, index);
    QStyle *style = styleOf(shown);
    // The style keeps a margin on either side of the text it draws.
    const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, shown.widget) + 1;
    const QRect textArea = style->subElementRect(QStyle::SE_ItemViewItemText, &shown, shown.widget);
    if (shown.fontMetrics.horizontalAdvance(shown.text) > textArea.width() - 2 * margin)
        QToolTip::showText(event->globalPos(), shown.text, view, view->visualRect(index));
    else
        QToolTip::hideText();
    return true;
}

void CheckListBoxDelegate::initStyleOption(QStyleOptionViewItem *option,
                                           const QModelIndex &index) const
{
    QStyledItemDelegate::initStyleOption(option, index);
    if (index.data(CheckListBoxModel::PlayingRole).toBool()) {
        option->text.prepend(QStringLiteral("▶ "));
        option->font.setBold(true);
    }
}
