/*
 * A single-selection list view over a Playlist with a custom delegate. It keeps the selection
 * attached to the moved entry when two entries are exchanged and clears it on deletion.
 */
#include "ui/CheckListBox.h"

#include "show/Playlist.h"
#include "ui/CheckListBoxDelegate.h"

CheckListBox::CheckListBox(QWidget *parent) : QListView(parent)
{
    setItemDelegate(new CheckListBoxDelegate(this));
    setSelectionMode(QAbstractItemView::SingleSelection);
    setUniformItemSizes(true);
    // The start and the file name tell most about a path.
    setTextElideMode(Qt::ElideMiddle);
}

void CheckListBox::setPlaylist(Playlist *playlist)
{
    // The same Playlist is both the view's model and the target of exchange and remove; calling
    // those before setPlaylist would use a null pointer.
    m_playlist = playlist;
    setModel(playlist);
}

void CheckListBox::exchange(int a, int b)
{
    // The selection is read before the exchange because the rows move. For example, exchange(1, 3)
    // with row 3 selected selects row 1 afterwards.
    const std::optional<int> selected = selectedEntry();
    m_playlist->exchange(a, b);
    if (selected == a || selected == b)
        selectionModel()->setCurrentIndex(m_playlist->index(*selected == a ? b : a),
                                          QItemSelectionModel::ClearAndSelect);
}

void CheckListBox::deleteEntry(int index)
{
    m_playlist->remove(index);
    clearSelection();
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
    // With no selection this gives 0, even when the playlist is empty.
    return selectedEntry().value_or(0);
}
