/*
 * Keeps radio buttons in a QButtonGroup whose ids are their positions, so the group's checked id
 * is the item index. setItems() rebuilds and lays out the buttons, then reapplies the index last
 * asked for. setItemIndex() checks or clears buttons, and the group's toggle signal turns each new
 * check into itemIndexChanged.
 */
#include "ui/RadioGroup.h"

#include <QRadioButton>

#include <algorithm>

namespace {
constexpr int Columns = 2;
constexpr int Margin = 4;
} // namespace

RadioGroup::RadioGroup(QWidget *parent) : QGroupBox(parent)
{
    connect(&m_buttons, &QButtonGroup::idToggled, this, [this](int id, bool checked) {
        if (checked)
            Q_EMIT itemIndexChanged(id);
    });
}

QStringList RadioGroup::items() const
{
    QStringList texts;
    for (QAbstractButton *button : m_buttons.buttons())
        texts << button->text();
    return texts;
}

void RadioGroup::setItems(const QStringList &texts)
{
    qDeleteAll(m_buttons.buttons());
    for (const QString &text : texts)
        m_buttons.addButton(new QRadioButton(text, this), int(m_buttons.buttons().size()));
    layoutItems();
    // A form may set the index before the items.
    setItemIndex(m_requestedIndex);
}

int RadioGroup::itemIndex() const
{
    return m_buttons.checkedId();
}

void RadioGroup::setItemIndex(int index)
{
    m_requestedIndex = index;
    const int last = int(m_buttons.buttons().size()) - 1;
    // With no items, last is -1 and every request clamps to -1. That is why setItems() reapplies
    // m_requestedIndex, which keeps the unclamped value.
    index = std::min(std::max(index, -1), last);
    if (index < 0) {
        // An exclusive group never lets its checked button go by itself.
        m_buttons.setExclusive(false);
        const bool wasChosen = itemIndex() >= 0;
        for (QAbstractButton *button : m_buttons.buttons())
            button->setChecked(false);
        m_buttons.setExclusive(true);
        if (wasChosen)
            Q_EMIT itemIndexChanged(-1);
        return;
    }
    m_buttons.button(index)->setChecked(true);
}

void RadioGroup::resizeEvent(QResizeEvent *event)
{
    QGroupBox::resizeEvent(event);
    layoutItems();
}

void RadioGroup::layoutItems()
{
    const QList<QAbstractButton *> buttons = m_buttons.buttons();
    // The buttons fill column by column. With 5 items rows is 3: items 0–2 go in column 0 and
    // items 3–4 in column 1. Rows stays at least 1 so that the height division holds when the list
    // is empty.
    const int rows = std::max(1, int((buttons.size() + Columns - 1) / Columns));
    const int columnWidth = (width() - 2 * Margin) / Columns;
    const int rowHeight = (height() - 2 * Margin) / rows;
    for (int i = 0; i < buttons.size(); ++i) {
        buttons[i]->setGeometry(Margin + (i / rows) * columnWidth, Margin + (i % rows) * rowHeight,
                                columnWidth, rowHeight);
    }
}
