/*
 * Drives the main window's list editing through its buttons, keys, mouse, drops and dialogs, and
 * checks the playlist behind it. init gives each test a fresh window and cleanup ends it, inside
 * the temporary home that initTestCase sets up once. fill and contents write and read the playlist
 * in the short "*A@90" form. A dialog is answered by queuing whenModalOpens before the action that
 * opens it, because that action does not return while the dialog is open. By the row names,
 * Button3 to Button6 are UP, DOWN, Del and All Clr, and Button7 opens the add dialog.
 */
#include "ModalAnswer.h"
#include "RecordingApplication.h"
#include "show/Playlist.h"
#include "show/ShowController.h"
#include "TestFiles.h"
#include "TestLinkFile.h"
#include "ui/CheckListBox.h"
#include "ui/CheckListBoxDelegate.h"
#include "ui/ScheduleDialog.h"
#include "ui/TimeLimitText.h"
#include "WindowTestHome.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QRegularExpression>
#include <QStyle>
#include <QTest>
#include <QTimer>
#include <QToolTip>

// Entries are written as "*A" for a ticked A and "A" for an unticked one, with
// "@90" after an entry that has a time limit of 90 s.
namespace {
// For "*A@90" this appends A, ticks it and sets 90 s. An entry without "@" has an empty second
// section, which toInt reads as 0, meaning no limit.
void fill(Playlist *list, const QStringList &entries)
{
    list->clear();
    for (const QString &entry : entries) {
        const bool ticked = entry.startsWith(QLatin1Char('*'));
        const QString text = entry.section(QLatin1Char('@'), 0, 0);
        // The text is everything before '@', without a leading '*'.
        list->append(ticked ? text.mid(1) : text);
        if (ticked)
            list->setTicked(list->count() - 1, true);
        list->setTimeLimit(list->count() - 1,
                           std::chrono::seconds(entry.section(QLatin1Char('@'), 1).toInt()));
    }
}

QStringList contents(const Playlist *list)
{
    QStringList entries;
    for (int i = 0; i < list->count(); ++i) {
        // A limit of 0 writes no "@", so fill and contents turn each other's output back
        // unchanged.
        const qint64 limit = list->timeLimit(i).count();
        entries << (list->isTicked(i) ? QStringLiteral("*") : QString()) + list->text(i) +
                       (limit > 0 ? QStringLiteral("@%1").arg(limit) : QString());
    }
    return entries;
}

int selectedRow(const CheckListBox *list)
{
    const QModelIndexList selected = list->selectionModel()->selectedIndexes();
    // -1 when nothing is selected, otherwise the first selected row.
    return selected.isEmpty() ? -1 : selected.first().row();
}

// Selects an entry as a click on it does.
void select(CheckListBox *list, int row)
{
    list->setCurrentIndex(list->model()->index(row, 0));
}
} // namespace

class TestListEditing : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void buttons_data();
    void buttons();
    void repeatedUpCarriesEntryToTheTop();
    void playingMarkFollowsItsEntry_data();
    void playingMarkFollowsItsEntry();
    void delOnEmptyListReportsIndexErrorAndGoesOn();
    void dropAppendsLocalPathsInOrder();
    void dropRefusesPathWithLineBreak();
    void addDialogOpensInDataPathAndRemembersChoice();
    void pickedLinksAreFollowedDroppedKept_data();
    void pickedLinksAreFollowedDroppedKept();
    void userTicksEntry_data();
    void userTicksEntry();
    void pathTooLongOrFailureIsShownInTooltip_data();
    void pathTooLongOrFailureIsShownInTooltip();
    void timeLimitDialogSetsTheSelectedEntry();
    void timeLimitText_data();
    void timeLimitText();
    void timeLimitLabel_data();
    void timeLimitLabel();
    void timeLimitLabelTakesRoomFromTheText();
    void dialogResultAppliesWhenTheShowStartsUnderIt_data();
    void dialogResultAppliesWhenTheShowStartsUnderIt();

private:
    void press(const char *button);
    // Picks `path` in the add dialog.
    void pick(const QString &path);
    // Drops `drop` on the list, as a file manager would.
    void dropOnList(QMimeData *drop);

    // The temporary folder that the settings and the run log point into for the whole run.
    WindowTestHome m_home;
    // Made new by init for every test and deleted by cleanup; m_list and m_entries point into it.
    MainWindow *m_window = nullptr;
    CheckListBox *m_list = nullptr;
    Playlist *m_entries = nullptr;
};

void TestListEditing::initTestCase()
{
    // Fails the whole run when the temporary folder cannot be made.
    QVERIFY(m_home.setUp());
}

void TestListEditing::init()
{
    m_window = WindowTestHome::startWindow();
    m_list = m_window->findChild<CheckListBox *>(QStringLiteral("CheckListBox1"));
    QVERIFY(m_list);
    // The controller's playlist, which the list widget shows.
    m_entries = &m_window->showController().playlist();
}

void TestListEditing::cleanup()
{
    // Every test then starts from a window that has just been started.
    WindowTestHome::endWindow(m_window);
}

void TestListEditing::press(const char *button)
{
    m_window->findChild<QPushButton *>(QLatin1String(button))->click();
    // Handlers run from the event loop.
    QCoreApplication::processEvents();
}

void TestListEditing::buttons_data()
{
    QTest::addColumn<QStringList>("before");
    QTest::addColumn<int>("selected");
    QTest::addColumn<QString>("button");
    QTest::addColumn<QStringList>("after");
    QTest::addColumn<int>("selectedAfter");

    // A is ticked with 90 s and C has 5 s, so the rows show that moves carry ticks and limits
    // along with their entries.
    const QStringList abc{"*A@90", "B", "C@5"};
    QTest::newRow("UP on empty list") << QStringList{} << -1 << "Button3" << QStringList{} << -1;
    QTest::newRow("DOWN on empty list") << QStringList{} << -1 << "Button4" << QStringList{} << -1;
    QTest::newRow("All Clr on empty list")
        << QStringList{} << -1 << "Button6" << QStringList{} << -1;
    QTest::newRow("UP one entry") << QStringList{"A"} << 0 << "Button3" << QStringList{"A"} << 0;
    QTest::newRow("DOWN one entry") << QStringList{"A"} << 0 << "Button4" << QStringList{"A"} << 0;
    // With nothing selected, Del removes entry 0.
    QTest::newRow("Del one unselected entry")
        << QStringList{"A"} << -1 << "Button5" << QStringList{} << -1;
    QTest::newRow("UP first selected") << abc << 0 << "Button3" << abc << 0;
    QTest::newRow("DOWN first selected, tick travels")
        << abc << 0 << "Button4" << QStringList{"B", "*A@90", "C@5"} << 1;
    QTest::newRow("DOWN last selected") << abc << 2 << "Button4" << abc << 2;
    QTest::newRow("UP last selected")
        << abc << 2 << "Button3" << QStringList{"*A@90", "C@5", "B"} << 1;
    // B and A swap places; A keeps its tick and B stays unticked.
    QTest::newRow("UP onto ticked entry keeps both ticks")
        << abc << 1 << "Button3" << QStringList{"B", "*A@90", "C@5"} << 0;
    QTest::newRow("UP without selection") << abc << -1 << "Button3" << abc << -1;
    // DOWN without a selection acts on entry 0 but selects nothing.
    QTest::newRow("DOWN without selection moves entry 0")
        << abc << -1 << "Button4" << QStringList{"B", "*A@90", "C@5"} << -1;
    // A Del leaves nothing selected.
    QTest::newRow("Del selected") << abc << 1 << "Button5" << QStringList{"*A@90", "C@5"} << -1;
    QTest::newRow("Del without selection deletes entry 0")
        << abc << -1 << "Button5" << QStringList{"B", "C@5"} << -1;
    QTest::newRow("All Clr") << abc << 1 << "Button6" << QStringList{} << -1;
}

void TestListEditing::buttons()
{
    QFETCH(QStringList, before);
    QFETCH(int, selected);
    QFETCH(QString, button);
    QFETCH(QStringList, after);
    QFETCH(int, selectedAfter);

    fill(m_entries, before);
    if (selected >= 0)
        select(m_list, selected);

    press(button.toLatin1().constData());

    QCOMPARE(contents(m_entries), after);
    QCOMPARE(selectedRow(m_list), selectedAfter);
}

void TestListEditing::repeatedUpCarriesEntryToTheTop()
{
    fill(m_entries, {"A", "B", "C", "*D"});
    select(m_list, 3);
    // Three presses carry D from row 3 to the top; the fourth finds it there and changes nothing.
    for (int i = 0; i < 4; ++i)
        press("Button3");
    QCOMPARE(contents(m_entries), (QStringList{"*D", "A", "B", "C"}));
    QCOMPARE(selectedRow(m_list), 0);

    // After a Del nothing is selected, so the next Del takes the first entry.
    press("Button5");
    // The first Del took the selected D; this one takes A, which is entry 0.
    press("Button5");
    QCOMPARE(contents(m_entries), (QStringList{"B", "C"}));
}

void TestListEditing::playingMarkFollowsItsEntry_data()
{
    QTest::addColumn<int>("playing");
    QTest::addColumn<int>("selected");
    QTest::addColumn<QString>("button");
    QTest::addColumn<int>("playingAfter");
    QTest::newRow("DOWN carries it") << 0 << 0 << "Button4" << 1;
    // B at row 1 moves above A, so the playing A ends up at row 1.
    QTest::newRow("UP past it moves it down") << 0 << 1 << "Button3" << 1;
    // Deleting A, which comes before the playing C, moves C up to row 1.
    QTest::newRow("Del before it moves it up") << 2 << 0 << "Button5" << 1;
    QTest::newRow("Del of its entry takes it away") << 1 << 1 << "Button5" << -1;
    QTest::newRow("All Clr takes it away") << 1 << 1 << "Button6" << -1;
}

void TestListEditing::playingMarkFollowsItsEntry()
{
    QFETCH(int, playing);
    QFETCH(int, selected);
    QFETCH(QString, button);
    QFETCH(int, playingAfter);
    fill(m_entries, {"*A", "B", "C"});
    select(m_list, selected);
    m_entries->setPlaying(playing);
    // Remembered by its text, so after the button the mark must still sit on the same entry
    // wherever that entry went.
    const QString marked = m_entries->text(playing);
    // The mark changes neither the entry nor the selection.
    QCOMPARE(contents(m_entries), (QStringList{"*A", "B", "C"}));
    QCOMPARE(selectedRow(m_list), selected);

    press(button.toLatin1().constData());

    QCOMPARE(m_entries->playingEntry(), playingAfter);
    if (playingAfter >= 0)
        QCOMPARE(m_entries->text(playingAfter), marked);
}

void TestListEditing::delOnEmptyListReportsIndexErrorAndGoesOn()
{
    // Reported by the handler's own connection: an error that reached Qt's event
    // dispatch would be named on standard error by the application's safety net.
    QTest::failOnWarning(QRegularExpression(QStringLiteral("escaped")));
    // The recorder belongs to the whole program, so reports from earlier tests are cleared first.
    RecordingApplication::instance()->errors.clear();
    // The list is empty here, so Del has no entry 0.
    press("Button5");
    // Exactly one report, the message that names index 0, and the list stays empty.
    QCOMPARE(RecordingApplication::instance()->errors,
             QStringList{QStringLiteral("リストのインデックスが範囲を超えています (0)")});
    QCOMPARE(m_entries->count(), 0);

    // The window goes on: the next click runs its handler.
    fill(m_entries, {"A"});
    press("Button5");
    QCOMPARE(m_entries->count(), 0);
    // The second Del removed A and added no report.
    QCOMPARE(RecordingApplication::instance()->errors.size(), 1);
}

void TestListEditing::dropAppendsLocalPathsInOrder()
{
    QTemporaryDir dir;
    // A 300-character name, and none of these files is created: the drop keeps the paths as given,
    // the folder among them.
    const QString longName = QString(300, QLatin1Char('n'));
    const QStringList paths{dir.filePath("one.mp4"), dir.filePath("two.exe"),
                            dir.filePath(longName), dir.path()};
    fill(m_entries, {"*old"});

    auto *drop = new QMimeData;
    QList<QUrl> urls;
    for (const QString &path : paths)
        urls << QUrl::fromLocalFile(path);
    // A web address between the local paths, which the drop leaves out.
    urls.insert(1, QUrl(QStringLiteral("https://example.org/page")));
    drop->setUrls(urls);
    dropOnList(drop);
    delete drop;

    // The old entry keeps its tick, and the new ones follow it unticked, in drop order.
    QCOMPARE(contents(m_entries), QStringList{"*old"} + paths);
}

void TestListEditing::dropRefusesPathWithLineBreak()
{
    QTemporaryDir dir;
    QMimeData drop;
    drop.setUrls({QUrl::fromLocalFile(dir.filePath("good1")),
                  QUrl::fromLocalFile(dir.filePath("bro\nken")),
                  QUrl::fromLocalFile(dir.filePath("good2"))});
    QString shown;
    // Queued before the drop, since the box opens only after the drop is handled.
    whenModalOpens(m_window, [&](QWidget *box) {
        shown = box->findChild<QLabel *>(QStringLiteral("qt_msgbox_label"))->text();
        box->close();
    });
    dropOnList(&drop);
    // The paths on either side of the refused one are still added, in order.
    QCOMPARE(contents(m_entries), (QStringList{dir.filePath("good1"), dir.filePath("good2")}));
    QTRY_VERIFY(!shown.isEmpty()); // told after the drop is over
    // The message writes the line break as a backslash followed by n.
    QVERIFY2(shown.contains(dir.filePath("bro\\nken")), qPrintable(shown));
}

void TestListEditing::dropOnList(QMimeData *drop)
{
    QWidget *target = m_list->viewport();
    const QPoint onList = target->rect().center();
    QDragEnterEvent enter(onList, Qt::CopyAction, drop, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &enter);
    // The list must take the drag for the drop that follows to count.
    QVERIFY(enter.isAccepted());
    QDropEvent dropEvent(onList, Qt::CopyAction, drop, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &dropEvent);
}

void TestListEditing::addDialogOpensInDataPathAndRemembersChoice()
{
    QTemporaryDir programFolder;
    // An empty file in a folder of its own, so a remembered folder can be told apart from the
    // program's.
    QFile file(programFolder.filePath(QStringLiteral("show.mp4")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();

    QString firstFolder;
    whenModalOpens(m_window, [&](QWidget *dialog) {
        auto *files = qobject_cast<QFileDialog *>(dialog);
        // Read before any choice is made: the folder the dialog opened in.
        firstFolder = files->directory().absolutePath();
        // Typed as a whole path: selectFile() would move the dialog to another
        // folder asynchronously and race with the accept.
        files->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"))->setText(file.fileName());
        static_cast<QDialog *>(files)->accept();
    });
    press("Button7");
    QCOMPARE(contents(m_entries), QStringList{file.fileName()});

    QString remembered;
    QString rememberedFolder;
    whenModalOpens(m_window, [&](QWidget *dialog) {
        // The second dialog opens on the last choice, with its file name and its folder.
        remembered = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"))->text();
        rememberedFolder = qobject_cast<QFileDialog *>(dialog)->directory().absolutePath();
        qobject_cast<QDialog *>(dialog)->accept();
    });
    press("Button7");
    QCOMPARE(remembered, QStringLiteral("show.mp4"));
    QCOMPARE(rememberedFolder, QDir(programFolder.path()).absolutePath());
    QCOMPARE(m_entries->count(), 2);

    // A cancelled dialog adds nothing.
    whenModalOpens(m_window, [](QWidget *dialog) { qobject_cast<QDialog *>(dialog)->reject(); });
    press("Button7");
    QCOMPARE(m_entries->count(), 2);
    // No folder stored: the dialog opens in the program's folder.
    QCOMPARE(firstFolder, QDir(QCoreApplication::applicationDirPath()).absolutePath());
}

void TestListEditing::pick(const QString &path)
{
    whenModalOpens(m_window, [path](QWidget *dialog) {
        dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"))->setText(path);
        qobject_cast<QDialog *>(dialog)->accept();
    });
    press("Button7");
}

void TestListEditing::pickedLinksAreFollowedDroppedKept_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("added"); // %1: the folder of the files
    QTest::newRow("file") << "show.mp4"
                          << "%1/show.mp4";
    QTest::newRow("symbolic link") << "link.mp4"
                                   << "%1/show.mp4";
    // chain.mp4 points at the relative name link.mp4, which is found in the link's own folder.
    QTest::newRow("relative link to a link") << "chain.mp4"
                                             << "%1/show.mp4";
    // A readable shortcut is replaced by the local path it points at.
    QTest::newRow("shortcut") << "demo.lnk"
                              << "/srv/demo/show.mp4";
    QTest::newRow("symbolic link to a shortcut") << "demo-link.lnk"
                                                 << "/srv/demo/show.mp4";
    // An unreadable shortcut, or one that points at a Windows path, is added as the shortcut
    // itself.
    QTest::newRow("shortcut that cannot be read") << "broken.lnk"
                                                  << "%1/broken.lnk";
    QTest::newRow("shortcut to a program of another machine") << "windows.lnk"
                                                              << "%1/windows.lnk";
}

void TestListEditing::pickedLinksAreFollowedDroppedKept()
{
    QFETCH(QString, name);
    QFETCH(QString, added);
    QTemporaryDir dir;
    writeTestFile(dir.filePath("show.mp4"), "movie");
    QVERIFY(QFile::link(dir.filePath("show.mp4"), dir.filePath("link.mp4")));
    QVERIFY(QFile::link(QStringLiteral("link.mp4"), dir.filePath("chain.mp4")));
    writeTestFile(dir.filePath("demo.lnk"), TestLink{.localPath = "/srv/demo/show.mp4"}.bytes());
    writeTestFile(dir.filePath("windows.lnk"),
                  TestLink{.localPath = "C:\\Apps\\Viewer.exe"}.bytes());
    QVERIFY(QFile::link(dir.filePath("demo.lnk"), dir.filePath("demo-link.lnk")));
    // A .lnk name on text that is no shortcut.
    writeTestFile(dir.filePath("broken.lnk"), "not a shortcut");
    const QString picked = dir.filePath(name);

    pick(picked);
    QMimeData drop;
    drop.setUrls({QUrl::fromLocalFile(picked)});
    // The same path is dropped, so it should be added unchanged after the picked one.
    dropOnList(&drop);

    // The add dialog follows links as an open dialog does; a drop keeps what was dropped.
    QCOMPARE(contents(m_entries), (QStringList{added.arg(dir.path()), picked}));
}

void TestListEditing::userTicksEntry_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<QStringList>("after");

    QTest::newRow("space bar on the selected entry") << "space" << QStringList{"A", "*B", "*C"};
    QTest::newRow("space bar on a ticked entry") << "space on B" << QStringList{"A", "B", "C"};
    QTest::newRow("click on the check box") << "check box" << QStringList{"A", "*B", "*C"};
    QTest::newRow("click on the text") << "text" << QStringList{"A", "*B", "C"};
}

void TestListEditing::userTicksEntry()
{
    QFETCH(QString, how);
    QFETCH(QStringList, after);

    fill(m_entries, {"A", "*B", "C"});
    QCoreApplication::processEvents();
    // Row 2 is the unticked C; the "space on B" row acts on the ticked B instead.
    const int row = how == QLatin1String("space on B") ? 1 : 2;
    const QRect line = m_list->visualRect(m_list->model()->index(row, 0));
    // The check box comes first on the line, after the style's margin.
    const int margin = m_list->style()->pixelMetric(QStyle::PM_FocusFrameHMargin) + 1;
    // The middle of the indicator: the line's left edge, plus the margin, plus half the
    // indicator's width.
    const QPoint checkBox(line.left() + margin +
                              m_list->style()->pixelMetric(QStyle::PM_IndicatorWidth) / 2,
                          line.center().y());
    if (how.startsWith(QLatin1String("space"))) {
        select(m_list, row);
        QTest::keyClick(m_list, Qt::Key_Space);
    } else {
        // A click on the text only selects, so C stays unticked; a click on the box ticks it.
        QTest::mouseClick(m_list->viewport(), Qt::LeftButton, {},
                          how == QLatin1String("text") ? line.center() : checkBox);
    }
    // Space on the ticked B unticks it, so space toggles the tick.
    QCOMPARE(contents(m_entries), after);
}

void TestListEditing::pathTooLongOrFailureIsShownInTooltip_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("failure");
    QTest::addColumn<QString>("tooltip");

    const QString longPath = QStringLiteral("/media/usb/showroom/2024/autumn/") +
                             QString(200, QLatin1Char('n')) + QStringLiteral("/start.exe");
    // The launch failure text the tooltip is expected to show for this reason.
    const QString failed = QStringLiteral("起動できませんでした: No such file or directory");
    // A short path that never failed gets no tooltip.
    QTest::newRow("short") << QStringLiteral("/srv/a.exe") << QString() << QString();
    QTest::newRow("long") << longPath << QString() << longPath;
    QTest::newRow("short, failed")
        << QStringLiteral("/srv/a.exe") << QStringLiteral("No such file or directory") << failed;
    // A long path that failed shows both: a warning mark with the path, then the failure text on a
    // line of its own.
    QTest::newRow("long, failed") << longPath << QStringLiteral("No such file or directory")
                                  << QStringLiteral("⚠ ") + longPath + u'\n' + failed;
}

void TestListEditing::pathTooLongOrFailureIsShownInTooltip()
{
    QFETCH(QString, path);
    QFETCH(QString, failure);
    QFETCH(QString, tooltip);

    fill(m_entries, {path});
    // An empty failure means none.
    m_entries->setFailure(0, failure);
    QCoreApplication::processEvents();
    QToolTip::hideText();
    const QRect line = m_list->visualRect(m_list->model()->index(0, 0));
    QCOMPARE(line.width(), m_list->viewport()->width()); // as wide as the list, never wider
    // Sent straight to the viewport at the row's centre, as a hover there would be.
    QHelpEvent help(QEvent::ToolTip, line.center(), m_list->viewport()->mapToGlobal(line.center()));
    QCoreApplication::sendEvent(m_list->viewport(), &help);
    QCOMPARE(QToolTip::text(), tooltip);
}

void TestListEditing::timeLimitDialogSetsTheSelectedEntry()
{
    fill(m_entries, {"A", "*B@30", "C"});
    QAction *timeLimit = m_window->findChild<QAction *>(QStringLiteral("TimeLimit"));
    QVERIFY(m_list->actions().contains(timeLimit));
    QCOMPARE(timeLimit->text(), QStringLiteral("時間制限..."));
    QVERIFY(!timeLimit->isEnabled()); // for the selected entry; none is

    select(m_list, 1);
    // Enabled as soon as an entry is selected.
    QVERIFY(timeLimit->isEnabled());
    QString shown;
    QString label;
    whenModalOpens(m_window, [&](QWidget *dialog) {
        auto *input = qobject_cast<QInputDialog *>(dialog);
        shown = input->textValue();
        label = input->labelText();
        input->setTextValue(QStringLiteral("1:30"));
        input->accept();
    });
    timeLimit->trigger();
    // The dialog opened on B's 30 s, written as 0:30; the answer 1:30 sets 90 s.
    QTRY_COMPARE(shown, QStringLiteral("0:30"));
    QVERIFY2(label.startsWith(QLatin1String("B\n")), qPrintable(label)); // the entry it is for
    QCOMPARE(contents(m_entries), (QStringList{"A", "*B@90", "C"}));

    // Seconds read too, 0 takes the limit away; a cancelled dialog and a text
    // that does not read change nothing.
    const auto answer = [this](const QString &text, bool accept) {
        bool answered = false;
        whenModalOpens(m_window, [&](QWidget *dialog) {
            auto *input = qobject_cast<QInputDialog *>(dialog);
            input->setTextValue(text);
            // Accepting applies the text; rejecting applies nothing.
            accept ? input->accept() : input->reject();
            answered = true;
        });
        m_window->findChild<QAction *>(QStringLiteral("TimeLimit"))->trigger();
        QTRY_VERIFY(answered);
        QCoreApplication::processEvents();
    };
    answer(QStringLiteral("45"), true);
    QCOMPARE(contents(m_entries), (QStringList{"A", "*B@45", "C"}));
    // 0 removes the limit, so B is shown without "@".
    answer(QStringLiteral("0"), true);
    QCOMPARE(contents(m_entries), (QStringList{"A", "*B", "C"}));
    select(m_list, 2);
    // With C selected, a cancelled dialog leaves C without a limit.
    answer(QStringLiteral("60"), false);
    QCOMPARE(contents(m_entries), (QStringList{"A", "*B", "C"}));
    bool warned = false;
    whenModalOpens(m_window, [&](QWidget *dialog) {
        auto *input = qobject_cast<QInputDialog *>(dialog);
        // The warning about what did not read, after the dialog.
        whenModalOpens(m_window, [&](QWidget *box) {
            warned = qobject_cast<QMessageBox *>(box) != nullptr;
            box->close();
        });
        input->setTextValue(QStringLiteral("1:75"));
        input->accept();
    });
    m_window->findChild<QAction *>(QStringLiteral("TimeLimit"))->trigger();
    QTRY_VERIFY(warned);
    // The entry selected when 1:75 was entered, C, still has no limit.
    QCOMPARE(contents(m_entries), (QStringList{"A", "*B", "C"}));
}

void TestListEditing::timeLimitText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("seconds"); // -1: does not read
    QTest::newRow("seconds") << "90" << 90;
    QTest::newRow("minutes and seconds") << "1:30" << 90;
    // Spaces around the text are allowed, and 24 hours reads as 86400 s.
    QTest::newRow("hours") << " 24:00:00 " << 86400;
    QTest::newRow("none") << "0" << 0;
    // Seconds of 75 and seconds with a single digit are both refused.
    QTest::newRow("seconds past 59") << "1:75" << -1;
    QTest::newRow("one digit of seconds") << "1:5" << -1;
    QTest::newRow("negative") << "-5" << -1;
    QTest::newRow("words") << "soon" << -1;
    QTest::newRow("empty") << "" << -1;
    // At most three parts: hours, minutes and seconds.
    QTest::newRow("four parts") << "1:00:00:00" << -1;
}

void TestListEditing::timeLimitText()
{
    QFETCH(QString, text);
    QFETCH(int, seconds);
    const auto read = TimeLimitText::parse(text);
    QCOMPARE(read ? int(read->count()) : -1, seconds);
}

void TestListEditing::timeLimitLabel_data()
{
    QTest::addColumn<int>("seconds");
    QTest::addColumn<QString>("label");
    QTest::newRow("none") << 0 << QString();
    // Below an hour the label shows minutes and two-digit seconds; from 3600 s on, hours come
    // first.
    QTest::newRow("seconds") << 5 << "⏱ 0:05";
    QTest::newRow("minutes") << 90 << "⏱ 1:30";
    QTest::newRow("just under an hour") << 3599 << "⏱ 59:59";
    QTest::newRow("hours") << 3600 << "⏱ 1:00:00";
    QTest::newRow("a day") << 86400 << "⏱ 24:00:00";
}

void TestListEditing::timeLimitLabel()
{
    QFETCH(int, seconds);
    QFETCH(QString, label);
    QCOMPARE(CheckListBoxDelegate::timeLimitLabel(std::chrono::seconds(seconds)), label);
}

// The label sits beside the text: a path that would just fit its line alone is
// shortened, and shown whole in its tooltip, once its entry has a limit.
void TestListEditing::timeLimitLabelTakesRoomFromTheText()
{
    // Gives the tooltip that a hover on the only entry shows, or an empty text when none is shown.
    const auto tooltipOf = [this](const QString &path, std::chrono::seconds limit) {
        fill(m_entries, {path});
        m_entries->setTimeLimit(0, limit);
        QCoreApplication::processEvents();
        const QPoint center = m_list->visualRect(m_list->model()->index(0, 0)).center();
        const QPoint global = m_list->viewport()->mapToGlobal(center);
        // A hidden tip keeps its text: what stays this text was not shown.
        const QString none = QStringLiteral("none");
        // A known text is shown first, so a help event that shows nothing leaves that text and
        // reads as no tip.
        QToolTip::showText(global, none, m_list->viewport());
        QHelpEvent help(QEvent::ToolTip, center, global);
        QCoreApplication::sendEvent(m_list->viewport(), &help);
        return QToolTip::text() == none ? QString() : QToolTip::text();
    };
    QString path = QStringLiteral("/");
    // Lengthens the path one character at a time until, with a one-hour label beside it, the path
    // no longer fits and a tooltip appears; 1000 characters caps the search.
    while (tooltipOf(path, std::chrono::hours(1)).isEmpty() && path.size() < 1000)
        path += QLatin1Char('n');
    // At that length, with the label, the tooltip shows the whole path.
    QCOMPARE(tooltipOf(path, std::chrono::hours(1)), path);
    // Without a limit the same path fits its line, so there is no tooltip.
    QCOMPARE(tooltipOf(path, std::chrono::seconds(0)), QString());
    // The shortening only affects display; the entry keeps its full text.
    QCOMPARE(m_entries->text(0), path);
}

LANTORA_TEST_MAIN(TestListEditing)
#include "tst_list_editing.moc"

void TestListEditing::dialogResultAppliesWhenTheShowStartsUnderIt_data()
{
    // One row for each dialog that can be open when the show starts.
    QTest::addColumn<QString>("dialog");
    QTest::newRow("add") << "add";
    QTest::newRow("time limit") << "time limit";
    QTest::newRow("opening hours") << "opening hours";
}

// A script or the opening hours may start the show while a dialog is open: the
// show goes on beside it, and what the dialog was for still applies.
void TestListEditing::dialogResultAppliesWhenTheShowStartsUnderIt()
{
    QFETCH(QString, dialog);
    QTemporaryDir folder;
    const QString program = folder.filePath(QStringLiteral("pause.sh"));
    // exec replaces the shell with a 30 s sleep, so the entry is still running for as long as the
    // dialog stays open.
    writeTestFile(program, "#!/bin/sh\nexec sleep 30\n");
    // The owner may execute it, so the show can launch it.
    QVERIFY(QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    const QString picked = folder.filePath(QStringLiteral("picked.mp4"));
    // The file exists, so the add dialog can accept it.
    writeTestFile(picked, "");
    // The only entry, and ticked, so it is the show's first entry.
    fill(m_entries, {"*" + program});
    select(m_list, 0);
    ShowController &show = m_window->showController();

    bool answered = false;
    whenModalOpens(m_window, [&](QWidget *open) {
        // Started from inside the answer, so the show begins while the dialog is modal.
        show.start(ShowController::By::Script);
        // The show's first entry runs while the dialog stays open.
        QVERIFY(QTest::qWaitFor([&] {
            auto playing = show.nowPlaying();
            return playing && playing->path == program;
        }));
        if (auto *files = qobject_cast<QFileDialog *>(open))
            files->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"))->setText(picked);
        else if (auto *input = qobject_cast<QInputDialog *>(open))
            input->setTextValue(QStringLiteral("45"));
        else if (auto *hours = qobject_cast<ScheduleDialog *>(open))
            hours->findChild<QLineEdit *>(QStringLiteral("Sun"))
                ->setText(QStringLiteral("01:00-02:00"));
        QVERIFY(open->isVisible());
        qobject_cast<QDialog *>(open)->accept();
        answered = true;
    });
    if (dialog == QLatin1String("add"))
        press("Button7");
    else if (dialog == QLatin1String("time limit"))
        m_window->findChild<QAction *>(QStringLiteral("TimeLimit"))->trigger();
    else
        m_window->findChild<QAction *>(QStringLiteral("Schedule"))->trigger();
    QTRY_VERIFY(answered);
    // Runs pending events before the results are read.
    QCoreApplication::processEvents();

    if (dialog == QLatin1String("add"))
        QCOMPARE(contents(m_entries), (QStringList{"*" + program, picked}));
    else if (dialog == QLatin1String("time limit"))
        QCOMPARE(contents(m_entries), (QStringList{"*" + program + "@45"}));
    else
        QCOMPARE(show.schedule().days.at(6), QStringLiteral("01:00-02:00"));
    // The dialog's result did not interrupt the playing entry.
    QCOMPARE(show.nowPlaying()->path, program);
    // The show is stopped and its entry skipped by hand, and the test waits up to 10 s for it to
    // stop running, so the 30 s script does not outlast the test.
    show.stop(ShowController::By::Hand);
    show.skip(ShowController::By::Hand);
    QTRY_VERIFY_WITH_TIMEOUT(!show.isRunning(), 10000);
}
