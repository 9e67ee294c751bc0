#pragma once

#include <QListView>

#include <optional>

class Playlist;

// The list of entries on the window: a view of the show's playlist, with at
// most one entry selected. Every line has the same height, so that a long
// list is filled and edited without measuring its texts.
class CheckListBox : public QListView
{
    Q_OBJECT

public:
    explicit CheckListBox(QWidget *parent = nullptr);

    void setPlaylist(Playlist *playlist);
    Playlist *playlist() const { return m_playlist; }

    // Swaps two entries whole; the selection moves with its entry. Throws the
    // list's index error for a position beyond the end.
    void exchange(int a, int b);
    // Deletes the entry; no entry stays selected.
    void deleteEntry(int index);

    // The selected entry, or entry 0 when none is selected.
    int selectedOrFirst() const;
    std::optional<int> selectedEntry() const;

private:
    Playlist *m_playlist = nullptr;
};
