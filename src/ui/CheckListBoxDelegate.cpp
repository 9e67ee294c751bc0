/*
 * Draws each list line with status marks put before the entry's text and an optional time-limit
 * label right-aligned in room taken from the text. initStyleOption adds the marks and the bold
 * font, and entryOption narrows the line's rectangle by the label's width. paint draws the
 * background across the whole line, then the entry in the narrowed rectangle, then the label
 * beside it. helpEvent measures with the same narrowed option, so its tooltip follows what paint
 * shows, and sizeHint gives every line one height from a fixed sample text.
 */
#include "ui/CheckListBoxDelegate.h"

#include "show/Playlist.h"
#include "ui/TimeLimitText.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QHelpEvent>
#include <QPainter>
#include <QToolTip>

namespace {
// The style of the option's widget when it names one, else the application's style.
QStyle *styleOf(const QStyleOptionViewItem &option)
{
    return option.widget ? option.widget->style() : QApplication::style();
}

// The room the style keeps on either side of a text it draws.
int textMargin(const QStyleOptionViewItem &option)
{
    // One pixel beyond the focus frame's horizontal margin, taken from the same style that draws
    // the line.
    return styleOf(option)->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, option.widget) + 1;
}

QString labelOf(const QModelIndex &index)
{
    return CheckListBoxDelegate::timeLimitLabel(
        std::chrono::seconds(index.data(Playlist::TimeLimitRole).toLongLong()));
}
} // namespace

QString CheckListBoxDelegate::timeLimitLabel(std::chrono::seconds limit)
{
    const QString text = TimeLimitText::format(limit);
    // No limit gives an empty text, which stays empty so callers can test for no label.
    return text.isEmpty() ? text : QStringLiteral("⏱ ") + text;
}

QStyleOptionViewItem CheckListBoxDelegate::entryOption(const QStyleOptionViewItem &option,
                                                       const QModelIndex &index) const
{
    QStyleOptionViewItem entry = option;
    initStyleOption(&entry, index);
    const QString label = labelOf(index);
    // Example: a label 40 pixels wide with a margin of 3 moves the right edge in by 46, room for
    // the label plus a margin on each side.
    if (!label.isEmpty())
        entry.rect.setRight(entry.rect.right() - entry.fontMetrics.horizontalAdvance(label) -
                            2 * textMargin(entry));
    return entry;
}

void CheckListBoxDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                                 const QModelIndex &index) const
{
    const QString label = labelOf(index);
    // Without a label, the base class draws the whole line as it would anyway.
    if (label.isEmpty()) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    QStyleOptionViewItem line = option;
    initStyleOption(&line, index);
    QStyle *style = styleOf(line);
    // The line's background and selection reach under the label too.
    style->drawPrimitive(QStyle::PE_PanelItemViewItem, &line, painter, line.widget);
    // The entry is drawn in the narrowed rectangle, so the style shortens a long text before the
    // label instead of letting it run under it.
    const QStyleOptionViewItem entry = entryOption(option, index);
    style->drawControl(QStyle::CE_ItemViewItem, &entry, painter, entry.widget);

    // The label starts where the entry's rectangle ends and stops one margin short of the line's
    // right edge: a line from 0 to 300 with an entry 254 wide gives 254 to 297.
    const QRect labelArea = line.rect.adjusted(entry.rect.width(), 0, -textMargin(line), 0);
    const QPalette::ColorGroup group =
        line.state & QStyle::State_Enabled ? QPalette::Normal : QPalette::Disabled;
    painter->save();
    painter->setFont(line.font);
    painter->setPen(line.palette.color(
        group, line.state & QStyle::State_Selected ? QPalette::HighlightedText : QPalette::Text));
    painter->drawText(labelArea, Qt::AlignRight | Qt::AlignVCenter, label);
    // Restoring puts the painter's font and pen back for the lines drawn after this one.
    painter->restore();
}

QSize CheckListBoxDelegate::sizeHint(const QStyleOptionViewItem &option,
                                     const QModelIndex &index) const
{
    // Latin and Japanese script together: a line is tall enough for either,
    // whatever the entry holds. No width: lines take the list's width.
    QStyleOptionViewItem sample = option;
    // The option still gets the entry's font, bold for the running one, so the height allows for
    // it.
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
    // The text has the room its time limit's label leaves it.
    const QStyleOptionViewItem shown = entryOption(option, index);
    const QRect textArea =
        styleOf(shown)->subElementRect(QStyle::SE_ItemViewItemText, &shown, shown.widget);
    QStringList tip;
    // The text is repeated in the tooltip only when it is wider than its area less both margins,
    // that is, only when the line shortened it.
    if (shown.fontMetrics.horizontalAdvance(shown.text) > textArea.width() - 2 * textMargin(shown))
        tip << shown.text;
    // Each reason is added as a line of its own after the text, so one tooltip can hold all three.
    if (const QString failure = index.data(Playlist::FailureRole).toString(); !failure.isEmpty())
        tip << QStringLiteral("起動できませんでした: ") + failure;
    if (const QString setAside = index.data(Playlist::SetAsideRole).toString(); !setAside.isEmpty())
        tip << QStringLiteral("休止中: ") + setAside;
    // Hiding clears a tip left from another line; true is returned either way, so the base class
    // adds no tooltip of its own.
    if (tip.isEmpty())
        QToolTip::hideText();
    else
        QToolTip::showText(event->globalPos(), tip.join(u'\n'), view, view->visualRect(index));
    return true;
}

void CheckListBoxDelegate::initStyleOption(QStyleOptionViewItem *option,
                                           const QModelIndex &index) const
{
    // The base class fills the text and font from the model first; the marks are prepended
    // afterwards.
    QStyledItemDelegate::initStyleOption(option, index);
    // Marked until it next starts (or is tried again), with the reason as its tooltip.
    if (!index.data(Playlist::FailureRole).toString().isEmpty())
        option->text.prepend(QStringLiteral("⚠ "));
    if (!index.data(Playlist::SetAsideRole).toString().isEmpty())
        option->text.prepend(QStringLiteral("⏸ "));
    if (index.data(Playlist::PlayingRole).toBool()) {
        option->text.prepend(QStringLiteral("▶ "));
        option->font.setBold(true);
        // What measures the text (the tooltip, the room beside a time limit) measures it bold.
        option->fontMetrics = QFontMetrics(option->font);
    }
}
