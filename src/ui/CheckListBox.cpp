#include "ui/CheckListBox.h"

#include "platform/AppError.h"

CheckListBox::CheckListBox(QWidget *parent) : QListWidget(parent)
{
    setSelectionMode(QAbstractItemView::SingleSelection);
}

QListWidgetItem *CheckListBox::entry(int index) const
{
    QListWidgetItem *found = item(index);
    if (!found)
        throw AppError(listIndexErrorText(index));
    return found;
}

QString CheckListBox::text(int index) const
{
    return entry(index)->text();
}

bool CheckListBox::isTicked(int index) const
{
    return entry(index)->checkState() == Qt::Checked;
}

void CheckListBox::setTicked(int index, bool ticked)
{
    entry(index)->setCheckState(ticked ? Qt::Checked : Qt::Unchecked);
}

QStringList CheckListBox::texts() const
{
    QStringList result;
    result.reserve(count());
    for (int i = 0; i < count(); ++i)
        result << item(i)->text();
    return result;
}

void CheckListBox::setTexts(const QStringList &texts)
{
    clear();
    for (const QString &text : texts)
        appendEntry(text);
}

void CheckListBox::appendEntry(const QString &text)
{
    auto *newEntry = new QListWidgetItem(text, this);
    newEntry->setFlags((newEntry->flags() | Qt::ItemIsUserCheckable) & ~Qt::ItemIsUserTristate);
    newEntry->setCheckState(Qt::Unchecked);
}

void CheckListBox::exchange(int a, int b)
{
    QListWidgetItem *first = entry(a);
    QListWidgetItem *second = entry(b);
    const QList<QListWidgetItem *> selected = selectedItems();
    const int selectedRow = selected.isEmpty() ? -1 : row(selected.first());
    const QString text = first->text();
    const Qt::CheckState tick = first->checkState();
    first->setText(second->text());
    first->setCheckState(second->checkState());
    second->setText(text);
    second->setCheckState(tick);

    if (selectedRow == a)
        setCurrentRow(b, QItemSelectionModel::ClearAndSelect);
    else if (selectedRow == b)
        setCurrentRow(a, QItemSelectionModel::ClearAndSelect);
}

void CheckListBox::deleteEntry(int index)
{
    delete entry(index);
    clearSelection();
}

int CheckListBox::selectedOrFirst() const
{
    const QList<QListWidgetItem *> selected = selectedItems();
    return selected.isEmpty() ? 0 : row(selected.first());
}
