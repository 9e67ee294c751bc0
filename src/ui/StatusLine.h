#pragma once

#include "ui/ShowGlance.h"

#include <QLabel>
#include <QTimer>

class ShowController;

// The window's line of what the show is doing. It follows the show's status,
// and counts a time limit down once a second while one runs (only then).
class StatusLine : public QLabel
{
    Q_OBJECT

public:
    StatusLine(const ShowController &show, QWidget *parent);

Q_SIGNALS:
    // Said anew: the tray's tooltip says the same.
    void refreshed(const ShowGlance &glance);

private:
    void refresh();

    const ShowController &m_show;
    QTimer m_countdown;
};
