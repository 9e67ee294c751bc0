/*
 * Builds the tray icon's context menu and keeps its check items in step with the show, the
 * backdrop and the autostart setting. Plain commands are linked to actions passed in from the
 * window. Option items are checkable, and each click goes through addCheckItem to an apply method
 * that pushes the new mark into the show, the backdrop or autostart. showOptions reads the state
 * back on the show's optionsChanged signal and each time the menu opens, when autostart and the
 * hold's availability are read too. The hold time is remembered while the hold is off, and is
 * edited in a dialog that also turns it on.
 */
#include "ui/TrayMenu.h"

#include "platform/Autostart.h"
#include "platform/ProgramFile.h"
#include "settings/SettingsStore.h"
#include "show/ShowController.h"
#include "ui/ActionLink.h"
#include "ui/Backdrop.h"
#include "ui/ErrorReporter.h"
#include "ui/MessageBox.h"
#include "ui/ShowGlance.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QInputDialog>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QUrl>

namespace {
// The menu owns the new action, so the action goes away with the menu; items are appended, so the
// order of calls sets the order of the menu.
QAction *newItem(QMenu *menu, const char *name, const QString &caption)
{
    auto *item = new QAction(caption, menu);
    item->setObjectName(QLatin1String(name));
    menu->addAction(item);
    return item;
}
} // namespace

TrayMenu::TrayMenu(ShowController &show, Backdrop &backdrop, const Commands &commands,
                   QWidget *window)
    : QObject(window), m_show(show), m_backdrop(backdrop), m_menu(new QMenu(window))
{
    m_menu->setObjectName(QStringLiteral("PopupMenu1"));
    // Linked items take their behaviour from the window's actions, so the menu and the window
    // trigger the same commands.
    const auto addCommand = [this](const char *name, const QString &caption, QAction *action) {
        linkMenuItemToAction(newItem(m_menu, name, caption), action);
    };
    const auto addSeparator = [this](const char *name) {
        m_menu->addSeparator()->setObjectName(QLatin1String(name));
    };
    addCommand("N5", QStringLiteral("Lantora設定 (&C)"), commands.showWindow);
    addSeparator("N6");
    addCommand("N4", QStringLiteral("Start (&S)"), commands.start);
    addCommand("N3", QStringLiteral("Stop (&P)"), commands.stop);
    QAction *skip = newItem(m_menu, "Skip1", QStringLiteral("次へ"));
    // Marked as a skip by hand, unlike skips the show makes for itself.
    connect(skip, &QAction::triggered, this, [this] { m_show.skip(ShowController::By::Hand); });
    m_loop = addCheckItem("Loop1", QStringLiteral("Loop (&L)"), &TrayMenu::applyLoop);
    m_showBackdrop =
        addCheckItem("ShowBackdrop", QStringLiteral("背景を表示"), &TrayMenu::applyBackdrop);
    m_nextAtOnce =
        addCheckItem("NextAtOnce", QStringLiteral("すぐに次へ"), &TrayMenu::applyNextAtOnce);
    m_unattended = addCheckItem("Unattended", QStringLiteral("エラーで停止しない"),
                                &TrayMenu::applyUnattended);
    m_keepAwake =
        addCheckItem("KeepAwake", QStringLiteral("画面を消さない"), &TrayMenu::applyKeepAwake);
    m_holdOnInput = addCheckItem("HoldOnInput", QStringLiteral("操作中は次へ進まない"),
                                 &TrayMenu::applyHoldOnInput);
    // Its caption stays empty until showOptions fills in the remembered hold time.
    m_holdSeconds = newItem(m_menu, "HoldSeconds", QString());
    connect(m_holdSeconds, &QAction::triggered, this, &TrayMenu::askHoldSeconds);
    m_autostart = addCheckItem("Autostart", QStringLiteral("ログオン時に自動開始"),
                               &TrayMenu::applyAutostart);
    addCommand("Schedule1", QStringLiteral("スケジュール..."), commands.schedule);
    QAction *openLog = newItem(m_menu, "OpenLog", QStringLiteral("ログを開く"));
    connect(openLog, &QAction::triggered, this, &TrayMenu::openRunLog);
    addSeparator("N7");
    addCommand("about1", QStringLiteral("バージョン情報 (&A)"), commands.about);
    addSeparator("N2");
    addCommand("N1", QString(), commands.quit);
    // Autostart and the hold's availability can change outside this program and send no signal, so
    // they are read again just before the menu shows.
    connect(m_menu, &QMenu::aboutToShow, this, [this] {
        showOptions();
        showAutostart();
        showHoldAvailability();
    });
    connect(&m_show, &ShowController::optionsChanged, this, &TrayMenu::showOptions);
    // Sets the marks once before any option signal or menu opening.
    showOptions();
    showAutostart();

    // The icon takes the window's icon and is parented to this object, so it is deleted with it.
    m_icon = new QSystemTrayIcon(window->windowIcon(), this);
    m_icon->setObjectName(QStringLiteral("TrayIcon1"));
    m_icon->setContextMenu(m_menu);
    m_icon->setToolTip(QStringLiteral("Lantora"));
    // Without a notification area the program is used from its window alone; the
    // icon appears by itself once a notification area does.
    m_icon->show();
}

QAction *TrayMenu::addCheckItem(const char *name, const QString &caption,
                                void (TrayMenu::*handler)())
{
    // The mark flips on each click before the handler runs.
    QAction *item = newItem(m_menu, name, caption);
    item->setCheckable(true);
    connect(item, &QAction::triggered, this,
            [this, handler] { runHandler([this, handler] { (this->*handler)(); }); });
    return item;
}

void TrayMenu::showOptions()
{
    m_loop->setChecked(m_show.loop());
    m_showBackdrop->setChecked(m_backdrop.isEnabled());
    m_nextAtOnce->setChecked(m_show.nextAtOnce());
    m_unattended->setChecked(m_show.unattended());
    m_keepAwake->setChecked(m_show.keepAwake());
    const std::chrono::seconds hold = m_show.holdOnInput();
    // Zero means the hold is off; keeping the last nonzero time means that turning it off and on
    // again restores it, e.g. 30 s, then off, then on gives 30 s again.
    if (hold > std::chrono::seconds::zero())
        m_lastHold = hold;
    m_holdOnInput->setChecked(hold > std::chrono::seconds::zero());
    m_holdSeconds->setText(
        QStringLiteral("操作が止まってから待つ時間: %1 秒...").arg(m_lastHold.count()));
}

void TrayMenu::showHoldAvailability()
{
    // Where the desktop does not show us its input, the items say why.
    const QString unavailable = m_show.holdOnInputUnavailable();
    // An empty reason means the hold can be used.
    m_holdOnInput->setEnabled(unavailable.isEmpty());
    m_holdSeconds->setEnabled(unavailable.isEmpty());
    m_holdOnInput->setText(
        unavailable.isEmpty()
            ? QStringLiteral("操作中は次へ進まない")
            : QStringLiteral("操作中は次へ進まない (使えません: %1)").arg(unavailable));
}

void TrayMenu::showAutostart()
{
    m_autostart->setChecked(isAutostartEnabled());
}

void TrayMenu::applyLoop()
{
    m_show.setLoop(m_loop->isChecked());
}

void TrayMenu::applyBackdrop()
{
    m_backdrop.setEnabled(m_showBackdrop->isChecked());
}

void TrayMenu::applyNextAtOnce()
{
    m_show.setNextAtOnce(m_nextAtOnce->isChecked());
}

void TrayMenu::applyUnattended()
{
    m_show.setUnattended(m_unattended->isChecked());
}

void TrayMenu::applyKeepAwake()
{
    m_show.setKeepAwake(m_keepAwake->isChecked());
}

void TrayMenu::applyHoldOnInput()
{
    // Turning the hold off sends zero, while m_lastHold is kept for the next time it is turned on.
    m_show.setHoldOnInput(m_holdOnInput->isChecked() ? m_lastHold : std::chrono::seconds::zero());
}

void TrayMenu::askHoldSeconds()
{
    auto *dialog = new QInputDialog(m_menu->parentWidget());
    // open returns at once, so the dialog frees itself when it closes instead of being deleted
    // here.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(QStringLiteral("Lantora"));
    dialog->setLabelText(QStringLiteral("操作が止まってから次へ進むまでの秒数"));
    dialog->setInputMode(QInputDialog::IntInput);
    // The range starts at 1, since zero would mean the hold is off.
    dialog->setIntRange(1, int(SettingsStore::MaxHoldOnInput.count()));
    dialog->setIntValue(int(m_lastHold.count()));
    // Choosing the time turns the hold on.
    connect(dialog, &QInputDialog::intValueSelected, this, [this](int seconds) {
        m_lastHold = std::chrono::seconds(seconds);
        m_show.setHoldOnInput(m_lastHold);
        // Updates the mark and caption at once; running it again on optionsChanged only sets the
        // same values.
        showOptions();
    });
    dialog->open();
}

void TrayMenu::applyAutostart()
{
    QString error;
    // If the program's path is not known, an empty path is passed; a failure shows the reason.
    if (!setAutostart(m_autostart->isChecked(), programFilePath().value_or(QString()), &error))
        showMessageBox(QMessageBox::Warning, error);
    // Reads the real state back, so after a failed change the mark goes back to what is in effect.
    showAutostart();
}

void TrayMenu::openRunLog()
{
    // Native separators are used so the path in the messages reads as the platform writes it.
    const QString log = QDir::toNativeSeparators(m_show.runLogPath());
    // Said rather than left to the desktop, which would name no file.
    if (!QFileInfo::exists(log)) {
        openMessageBox(QMessageBox::Information,
                       QStringLiteral("まだ記録はありません\n%1").arg(log), [] {});
        return;
    }
    // openUrl returns false when nothing on the desktop opens the file, and this is reported with
    // the path.
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(log)))
        openMessageBox(QMessageBox::Warning,
                       QStringLiteral("ログを開けません\n%1: no application opens it").arg(log),
                       [] {});
}

void TrayMenu::showGlance(const ShowGlance &glance)
{
    // Swaps the fixed tooltip set in the constructor for the glance's text, so the tray says what
    // the status line says.
    m_icon->setToolTip(glance.toolTip());
}
