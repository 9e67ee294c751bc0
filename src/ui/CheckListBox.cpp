#include "ui/CheckListBox.h"

#include "platform/AppError.h"
#include "ui/CheckListBoxDelegate.h"
#include "ui/CheckListBoxModel.h"

CheckListBox::CheckListBox(QWidget *parent)
    : QListView(parent), m_model(new CheckListBoxModel(this))
{
    setModel(m_model);
    setItemDelegate(new CheckListBoxDelegate(this));
    setSelectionMode(QAbstractItemView::SingleSelection);
    setUniformItemSizes(true);
    // The start and the file name tell most about a path.
    setTextElideMode(Qt::ElideMiddle);
}

int CheckListBox::count() const
{
    return m_model->rowCount();
}

void CheckListBox::requireEntry(int index) const
{
    if (index < 0 || index >= count())
        throw AppError(listIndexErrorText(index));
}

QString CheckListBox::text(int index) const
{
    requireEntry(index);
    return m_model->entry(index).text;
}

bool CheckListBox::isTicked(int index) const
{
    requireEntry(index);
    return m_model->entry(index).ticked;
}

void CheckListBox::setTicked(int index, bool ticked)
{
    requireEntry(index);
    m_model->setTicked(index, ticked);
}

std::chrono::seconds CheckListBox::timeLimit(int index) const
{
    requireEntry(index);
    return m_model->entry(index).timeLimit;
}

void CheckListBox::setTimeLimit(int index, std::chrono::seconds limit)
{
    requireEntry(index);
    m_model->setTimeLimit(index, limit);
}

QStringList CheckListBox::texts() const
{
    return m_model->texts();
}

void CheckListBox::setTexts(const QStringList &texts)
{
    m_model->setTexts(texts);
}

void CheckListBox::appendEntry(const QString &text)
{
    m_model->append(text);
}

void CheckListBox::exchange(int a, int b)
{
    requireEntry(a);
    requireEntry(b);
    const std::optional<int> selected = selectedEntry();
    m_model->exchange(a, b);
    if (selected == a || selected == b)
        selectionModel()->setCurrentIndex(m_model->index(*selected == a ? b : a),
                                          QItemSelectionModel::ClearAndSelect);
}

void CheckListBox::deleteEntry(int index)
{
    requireEntry(index);
    m_model->remove(index);
    clearSelection();
}

void CheckListBox::clear()
{
    m_model->setTexts({});
}

std::optional<int> CheckListBox::selectedEntry() const
{
    const QModelIndexList selected = selectionModel()->selectedIndexes();
    if (selected.isEmpty())
        return std::nullopt;
    return selected.constFirst().row();
}

int CheckListBox::selectedOrFirst() const
{
    return selectedEntry().value_or(0);
}

void CheckListBox::setPlayingEntry(int index)
{
    m_model->setPlaying(index >= 0 && index < count() ? index : -1);
}

int CheckListBox::playingEntry() const
{
    return m_model->playingRow();
}
