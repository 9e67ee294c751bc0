/*
 * Edits the schedule switch and one range text per weekday, seeded from ScheduleTexts. checkDays()
 * reruns on every text change and every toggle of the switch, tinting each field that does not
 * parse and enabling OK to match. texts() reads the fields back, rewriting each day that parses
 * through formatDay(). The copy button spreads the text of the day the user last typed into.
 */
#include "ui/ScheduleDialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
const QString RangeHint = QStringLiteral("HH:MM-HH:MM をカンマで区切って入力してください");
const QString InvalidStyle = QStringLiteral("QLineEdit { background: #ffd8d8; }");
} // namespace

ScheduleDialog::ScheduleDialog(const ScheduleTexts &texts, QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("ScheduleDialog"));
    setWindowTitle(QStringLiteral("スケジュール"));

    auto *layout = new QVBoxLayout(this);
    m_enabled = new QCheckBox(QStringLiteral("スケジュールで開始・終了する"), this);
    m_enabled->setObjectName(QStringLiteral("Enabled"));
    // This is set before the toggled connection, so checkDays() cannot run before m_ok exists.
    m_enabled->setChecked(texts.enabled);
    connect(m_enabled, &QCheckBox::toggled, this, &ScheduleDialog::checkDays);
    layout->addWidget(m_enabled);

    // The labels in Japanese; the settings' keys stay "Mon" … "Sun".
    static const std::array<QString, OpeningHours::DayCount> labels = {
        QStringLiteral("月"), QStringLiteral("火"), QStringLiteral("水"), QStringLiteral("木"),
        QStringLiteral("金"), QStringLiteral("土"), QStringLiteral("日")};
    QStringList ignored;
    auto *days = new QFormLayout;
    for (int day = 0; day < OpeningHours::DayCount; ++day) {
        const QString name = OpeningHours::dayName(day);
        QLineEdit *edit = m_days.at(day) = new QLineEdit(texts.days.at(day), this);
        edit->setObjectName(name);
        days->addRow(labels.at(day), edit);
        connect(edit, &QLineEdit::textChanged, this, &ScheduleDialog::checkDays);
        // textEdited fires only on typing, not on setText(), so copying to all days leaves
        // m_lastEdited where it was. It stays 0, the first day, until something is typed.
        connect(edit, &QLineEdit::textEdited, this, [this, day] { m_lastEdited = day; });
        // The parts of the stored text that could not be read are listed per day under its
        // settings key, with the parts in parentheses. These entries are joined with "; " for the
        // note below.
        const QStringList unreadable = OpeningHours::readDay(texts.days.at(day)).unreadable;
        if (!unreadable.isEmpty())
            ignored << QStringLiteral("%1 (%2)").arg(name, unreadable.join(u", "));
    }
    layout->addLayout(days);
    auto *copy = new QPushButton(QStringLiteral("全日にコピー"), this);
    copy->setObjectName(QStringLiteral("CopyToAllDays"));
    connect(copy, &QPushButton::clicked, this, &ScheduleDialog::copyToAllDays);
    layout->addWidget(copy, 0, Qt::AlignRight);

    // The example lies outside the fields: there it could pass for hours already set.
    auto *hint =
        new QLabel(QStringLiteral("入力例: 09:00-12:00,13:00-18:30 (空欄の日は開始しません)\n"
                                  "終了が開始より前の範囲 (20:00-02:00) は翌日まで続きます。"),
                   this);
    hint->setWordWrap(true);
    layout->addWidget(hint);
    if (!ignored.isEmpty()) {
        auto *note =
            new QLabel(QStringLiteral("設定ファイルの次の部分は読めないため無視しました: %1")
                           .arg(ignored.join(u"; ")),
                       this);
        note->setObjectName(QStringLiteral("IgnoredKeys"));
        note->setWordWrap(true);
        layout->addWidget(note);
    }

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    m_ok = buttons->button(QDialogButtonBox::Ok);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);

    // Checks the seeded texts at once, so a stored day that does not parse is tinted and OK is set
    // before the dialog shows.
    checkDays();
}

void ScheduleDialog::checkDays()
{
    bool allRead = true;
    for (QLineEdit *edit : m_days) {
        // Every field is rechecked, not only the one that changed, so each call leaves all tints,
        // tooltips and OK consistent.
        const bool reads = OpeningHours::parseDay(edit->text()).has_value();
        edit->setStyleSheet(reads ? QString() : InvalidStyle);
        edit->setToolTip(reads ? QString() : RangeHint);
        allRead = allRead && reads;
    }
    // Switching the hours off needs no day to read.
    m_ok->setEnabled(allRead || !m_enabled->isChecked());
}

void ScheduleDialog::copyToAllDays()
{
    const QString text = m_days.at(m_lastEdited)->text();
    for (QLineEdit *edit : m_days)
        edit->setText(text);
}

ScheduleTexts ScheduleDialog::texts() const
{
    ScheduleTexts texts;
    texts.enabled = m_enabled->isChecked();
    for (int day = 0; day < OpeningHours::DayCount; ++day) {
        const QString text = m_days.at(day)->text();
        const auto ranges = OpeningHours::parseDay(text);
        // A day that does not parse is returned as typed. Because OK is offered only while every
        // day reads or the switch is off, an accepted dialog carries such text only with the
        // switch off.
        texts.days.at(day) = ranges ? OpeningHours::formatDay(*ranges) : text;
    }
    return texts;
}
