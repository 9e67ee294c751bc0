/*
 * Qt Test cases for the schedule: the dialog's checking, normalizing and copying of typed hours,
 * and how a MainWindow started from settings written into the test home stores, shows and acts on
 * them. Each test starts from cleared settings, so only the INI and list files a test writes
 * itself shape the window. writeShow writes a script-backed program list and hours around the
 * current time, so a scheduled run can be seen as lines in the run log. openScheduleDialog reaches
 * the modal dialog through a polling timer, because triggering the menu item blocks until the
 * dialog closes.
 */
#include "RecordingApplication.h"
#include "show/ShowController.h"
#include "TestFiles.h"
#include "ui/ScheduleDialog.h"
#include "WindowTestHome.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSystemTrayIcon>
#include <QTest>
#include <QTimer>

#include <functional>

class TestSchedule : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void dialogChecksAsTyped();
    void okStoresCancelLeavesAll_data();
    void okStoresCancelLeavesAll();
    void startInsideTheHoursStartsTheRun();
    void stopWhileIdleDoesNotCutTheScheduledRunShort();
    // Last: a closed window ends the application's event loops for good.
    void closeWritesTheHours();

private:
    QString runLog() const { return m_home.filePath(QStringLiteral("run.log")); }
    // A list of `entries` ticked programs that each add a line to runLog(), and
    // hours from an hour ago to an hour from now on every day.
    void writeShow(int entries, bool scheduleOn);
    // Chooses the tray menu's schedule item and acts on the dialog once it is open.
    void openScheduleDialog(MainWindow &form, const std::function<void(ScheduleDialog &)> &act);

    // Shared by all tests: set up once, and its settings are cleared before each test.
    WindowTestHome m_home;
};

namespace {
QPushButton *okButton(const QDialog &dialog)
{
    // Assumes the dialog has a button box; the first one found is used.
    return dialog.findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok);
}
} // namespace

void TestSchedule::initTestCase()
{
    QVERIFY(m_home.setUp());
}

void TestSchedule::init()
{
    // Keeps one test's stored schedule or show list from reaching the next.
    QVERIFY(m_home.clearSettings());
}

void TestSchedule::dialogChecksAsTyped()
{
    ScheduleTexts stored;
    stored.enabled = true;
    // Days run Monday to Sunday: " 9:00-12:00" still reads, while "9-17" and the "x" part of
    // Sunday do not, giving the label's ending ": Tue (9-17); Sun (x)".
    stored.days = {" 9:00-12:00", "9-17", "", "", "", "", "10:00-11:00,x"};
    ScheduleDialog dialog(stored);

    // What did not read is named with its day, and must be mended before OK
    // while the hours are on; switching them off needs nothing mended.
    auto *ignored = dialog.findChild<QLabel *>(QStringLiteral("IgnoredKeys"));
    QVERIFY(ignored);
    QVERIFY2(ignored->text().endsWith(QLatin1String(": Tue (9-17); Sun (x)")),
             qPrintable(ignored->text()));
    QVERIFY(!okButton(dialog)->isEnabled());
    auto *enabled = dialog.findChild<QCheckBox *>(QStringLiteral("Enabled"));
    enabled->setChecked(false);
    QVERIFY(okButton(dialog)->isEnabled());
    enabled->setChecked(true);
    QVERIFY(!okButton(dialog)->isEnabled());

    dialog.findChild<QLineEdit *>(QStringLiteral("Sun"))->clear();
    auto *tuesday = dialog.findChild<QLineEdit *>(QStringLiteral("Tue"));
    tuesday->clear();
    // Tuesday is cleared first, so the typed keys are its whole text, and each key makes the
    // dialog check again.
    QTest::keyClicks(tuesday, QStringLiteral("09:00-17:00"));
    QVERIFY(okButton(dialog)->isEnabled());
    // ",13" leaves an unfinished range, so OK goes off; the later ":00-02:00" completes
    // 13:00-02:00, a range past midnight that is accepted.
    QTest::keyClicks(tuesday, QStringLiteral(",13"));
    QVERIFY(!okButton(dialog)->isEnabled());
    QTest::keyClicks(tuesday, QStringLiteral(":00-02:00"));
    QVERIFY(okButton(dialog)->isEnabled());

    ScheduleTexts expected;
    expected.enabled = true;
    // texts() gives the hours in their normalized form, so " 9:00-12:00" comes back as
    // "09:00-12:00", and the cleared Sunday as empty.
    expected.days = {"09:00-12:00", "09:00-17:00,13:00-02:00", "", "", "", "", ""};
    QCOMPARE(dialog.texts(), expected);

    // The day last typed in goes to every day.
    dialog.findChild<QPushButton *>(QStringLiteral("CopyToAllDays"))->click();
    // Tuesday was the last day typed in, so its text is the one copied.
    expected.days.fill(QStringLiteral("09:00-17:00,13:00-02:00"));
    QCOMPARE(dialog.texts(), expected);
    // Labelled in Japanese, empty fields show no example that could pass for hours.
    auto *form = dialog.findChild<QFormLayout *>();
    QCOMPARE(qobject_cast<QLabel *>(
                 form->labelForField(dialog.findChild<QLineEdit *>(QStringLiteral("Sun"))))
                 ->text(),
             QStringLiteral("日"));
    QVERIFY(dialog.findChild<QLineEdit *>(QStringLiteral("Wed"))->placeholderText().isEmpty());
}

void TestSchedule::okStoresCancelLeavesAll_data()
{
    QTest::addColumn<bool>("ok");
    QTest::newRow("OK") << true;
    QTest::newRow("Cancel") << false;
}

void TestSchedule::okStoresCancelLeavesAll()
{
    QFETCH(bool, ok);
    // Monday's hours are stored while the schedule is off, so the dialog must show them even when
    // disabled.
    writeTestFile(m_home.iniFile(), "[Schedule]\r\nEnabled=0\r\nMon=09:00-12:00\r\n");
    MainWindow form;
    form.startUp();

    QString shownMonday;
    openScheduleDialog(form, [&](ScheduleDialog &dialog) {
        shownMonday = dialog.findChild<QLineEdit *>(QStringLiteral("Mon"))->text();
        dialog.findChild<QCheckBox *>(QStringLiteral("Enabled"))->setChecked(true);
        // Typed without leading zeros; after OK it is stored as "01:00-02:00".
        dialog.findChild<QLineEdit *>(QStringLiteral("Sun"))->setText(QStringLiteral("1:00-2:00"));
        ok ? dialog.accept() : dialog.reject();
    });
    QCOMPARE(shownMonday, QStringLiteral("09:00-12:00"));

    ScheduleTexts shownAgain;
    // A second opening shows what the first one left stored, and is cancelled so it changes
    // nothing.
    openScheduleDialog(form, [&](ScheduleDialog &dialog) {
        shownAgain = dialog.texts();
        dialog.reject();
    });
    ScheduleTexts expected;
    expected.enabled = ok;
    expected.days = {"09:00-12:00", "", "", "", "", "", ok ? "01:00-02:00" : ""};
    QCOMPARE(shownAgain, expected);
    // The status names a next time only when the stored schedule is on.
    QCOMPARE(form.showController().status().schedule.startsWith(QLatin1String("schedule=on next=")),
             ok);
}

void TestSchedule::startInsideTheHoursStartsTheRun()
{
    writeShow(1, true);

    MainWindow form;
    form.startUp();
    // The run starts once the start-up is over, from the event loop.
    QVERIFY(!QFile::exists(runLog()));
    QTRY_COMPARE(readTestFile(runLog()), QByteArray("ran\n"));

    // Over once the list is done; the tip says when the show starts again.
    QTRY_VERIFY(form.findChild<QAction *>(QStringLiteral("Start"))->isEnabled());
    const auto *tray = form.findChild<QSystemTrayIcon *>(QStringLiteral("TrayIcon1"));
    QTRY_VERIFY2(tray->toolTip().startsWith(QStringLiteral("Lantora\n次の開始: ")),
                 qPrintable(tray->toolTip()));
    QVERIFY2(form.showController().status().schedule.startsWith(QLatin1String("schedule=on next=")),
             qPrintable(form.showController().status().schedule));
    // The next scheduled event after a finished run is a start.
    QVERIFY(form.showController().status().schedule.endsWith(QLatin1String(" start")));
}

void TestSchedule::stopWhileIdleDoesNotCutTheScheduledRunShort()
{
    writeShow(2, false);
    MainWindow form;
    form.startUp();
    form.findChild<QAction *>(QStringLiteral("N3"))->trigger();
    QCoreApplication::processEvents();
    QVERIFY(!form.showController()
                 .flags()
                 .runEnabled); // a Stop with nothing running waits for the next run

    openScheduleDialog(form, [](ScheduleDialog &dialog) {
        dialog.findChild<QCheckBox *>(QStringLiteral("Enabled"))->setChecked(true);
        dialog.accept();
    });
    // Switching the schedule on after that Stop still runs both entries: two "ran" lines.
    QTRY_COMPARE(readTestFile(runLog()), QByteArray("ran\nran\n"));
}

void TestSchedule::closeWritesTheHours()
{
    MainWindow form;
    form.startUp();
    openScheduleDialog(form, [](ScheduleDialog &dialog) {
        dialog.findChild<QLineEdit *>(QStringLiteral("Fri"))
            ->setText(QStringLiteral("20:00-02:00"));
        dialog.accept();
    });
    // close() returns true only if the window accepted the close.
    QVERIFY(form.close());
    const QByteArray ini = readTestFile(m_home.iniFile());
    // All seven days are written, empty ones as bare keys; Enabled stays 0 because the dialog
    // never switched it on.
    QVERIFY2(ini.contains("[Schedule]\r\nEnabled=0\r\nMon=\r\nTue=\r\nWed=\r\nThu=\r\n"
                          "Fri=20:00-02:00\r\nSat=\r\nSun=\r\n"),
             ini.constData());
}

void TestSchedule::writeShow(int entries, bool scheduleOn)
{
    // A log left by an earlier test would add lines to what the test compares.
    QFile::remove(runLog());
    const QString program = m_home.filePath(QStringLiteral("show.exe"));
    // Each launch appends one "ran" line to the run log.
    writeTestScript(program, "echo ran >> '" + runLog().toUtf8() + "'\n");
    QByteArray list;
    QByteArray ini = "[WBCondition]\r\nItemNum=" + QByteArray::number(entries) + "\r\n";
    for (int i = 0; i < entries; ++i) {
        list += program.toUtf8() + "\r\n";
        // A value of 1 ticks entry i of the list.
        ini += "PrgPath" + QByteArray::number(i) + "=1\r\n";
    }
    writeTestFile(m_home.listFile(), list);

    const QTime now = QTime::currentTime();
    // At 14:30 this gives "13:30-15:30"; at 23:30 it gives "22:30-00:30", which passes midnight.
    const QString range = now.addSecs(-3600).toString(QStringLiteral("HH:mm")) + u'-' +
                          now.addSecs(3600).toString(QStringLiteral("HH:mm"));
    ini += "[Schedule]\r\nEnabled=" + QByteArray(scheduleOn ? "1" : "0") + "\r\n";
    for (int day = 0; day < OpeningHours::DayCount; ++day)
        ini += OpeningHours::dayName(day).toUtf8() + '=' + range.toUtf8() + "\r\n";
    writeTestFile(m_home.iniFile(), ini);
}

void TestSchedule::openScheduleDialog(MainWindow &form,
                                      const std::function<void(ScheduleDialog &)> &act)
{
    // trigger() does not return while the dialog is open, so a timer polls every 10 ms for it from
    // inside the dialog's event loop.
    QTimer waitForDialog;
    connect(&waitForDialog, &QTimer::timeout, this, [&] {
        if (auto *dialog = qobject_cast<ScheduleDialog *>(QApplication::activeModalWidget())) {
            // Stopping first makes act run once, even if it leaves the dialog open for another
            // tick.
            waitForDialog.stop();
            act(*dialog);
        }
    });
    waitForDialog.start(10);
    form.findChild<QAction *>(QStringLiteral("Schedule1"))->trigger();
    // The timer stops only once the dialog was found, so a dialog that never opened fails here
    // after QTRY's timeout.
    QTRY_VERIFY(!waitForDialog.isActive());
}

LANTORA_TEST_MAIN(TestSchedule)
#include "tst_schedule.moc"
