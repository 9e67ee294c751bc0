#pragma once

#include <QButtonGroup>
#include <QGroupBox>
#include <QStringList>

// Radio buttons addressed by item index, laid out in two columns; -1 means that
// no item is chosen.
class RadioGroup : public QGroupBox
{
    Q_OBJECT
    Q_PROPERTY(QStringList items READ items WRITE setItems)
    Q_PROPERTY(int itemIndex READ itemIndex WRITE setItemIndex)

public:
    explicit RadioGroup(QWidget *parent = nullptr);

    QStringList items() const;
    void setItems(const QStringList &texts);

    int itemIndex() const;
    // Values below -1 select nothing; values past the last item select the last.
    void setItemIndex(int index);

    QAbstractButton *item(int index) const { return m_buttons.button(index); }

Q_SIGNALS:
    // The choice changed, by a click or by setItemIndex().
    void itemIndexChanged(int index);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void layoutItems();

    QButtonGroup m_buttons;
    int m_requestedIndex = -1;
};
