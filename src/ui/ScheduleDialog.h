#pragma once

#include "schedule/OpeningHours.h"

#include <QDialog>

#include <array>

class QCheckBox;
class QLineEdit;
class QPushButton;

// The opening hours: the switch and each weekday's ranges. Every day is
// checked as it is typed; OK is offered while all of them read, or the switch
// is off. 全日にコピー gives every day the ranges of the day last edited.
class ScheduleDialog : public QDialog
{
    Q_OBJECT

public:
    explicit ScheduleDialog(const ScheduleTexts &texts, QWidget *parent = nullptr);

    // What the dialog holds, each day in its plain form ("09:00-12:00,13:00-18:30").
    ScheduleTexts texts() const;

private:
    void checkDays();
    void copyToAllDays();

    QCheckBox *m_enabled;
    std::array<QLineEdit *, OpeningHours::DayCount> m_days;
    QPushButton *m_ok;
    int m_lastEdited = 0;
};
