#include "ui/MainWindow.h"

#include "ui_MainWindow.h"

#include "housekeeping/TempSwfCleanup.h"
#include "platform/Activation.h"
#include "platform/Autostart.h"
#include "platform/ShortcutReader.h"
#include "platform/WallClock.h"
#include "run/EntryKind.h"
#include "run/ItemLauncher.h"
#include "run/RunLog.h"
#include "run/RunSequence.h"
#include "schedule/Scheduler.h"
#include "settings/ListFile.h"
#include "settings/SettingsLocation.h"
#include "settings/SettingsStore.h"
#include "ui/AboutBox.h"
#include "ui/ActionLink.h"
#include "ui/Backdrop.h"
#include "ui/DesktopFit.h"
#include "ui/LaunchMessages.h"
#include "ui/MessageBox.h"
#include "ui/ScheduleDialog.h"
#include "ui/ShutdownSequence.h"

#include <QAbstractButton>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QInputDialog>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QTimer>

namespace {
// Gap the list keeps to the window's right and bottom edges.
constexpr int ListMargin = 8;

QAction *newAction(QObject *parent, const char *name, const QString &text)
{
    auto *action = new QAction(text, parent);
    action->setObjectName(QLatin1String(name));
    return action;
}

// Where a picked file leads, as an open dialog follows links: a symbolic link
// to its final target, a shortcut file (.lnk) to its target on this machine. A
// shortcut that cannot be read, that has no file-system target, or whose target
// is not on this machine stays as picked; the run tells why it cannot start.
QString linkTarget(const QString &picked)
{
    QString path = picked;
    // As many links as the system follows in one path.
    for (int hop = 0; hop < 40 && QFileInfo(path).isSymLink(); ++hop)
        path = QFileInfo(path).symLinkTarget();
    if (classifyEntry(path) == EntryKind::Shortcut) {
        const std::optional<ShortcutTarget> target = readShortcut(path);
        if (target && !target->path.isEmpty() && target->missingTarget.isEmpty())
            return target->path;
    }
    return path;
}

QFont fontOf(const QStringList &families, int pixelSize)
{
    QFont font;
    font.setFamilies(families);
    font.setPixelSize(pixelSize);
    return font;
}
} // namespace

MainWindow::MainWindow(QWidget *parent)
    : QWidget(parent), m_ui(std::make_unique<Ui::MainWindow>()),
      m_cleanup(new TempSwfCleanup(this)),
      m_runLog(std::make_unique<RunLog>(RunLog::defaultPath())),
      m_messages(std::make_unique<LaunchMessages>())
{
    m_ui->setupUi(this);
    setWindowIcon(QIcon(QStringLiteral(":/lantora.svg")));
    // Where Tahoma and MS UI Gothic are missing, a Japanese-capable sans takes
    // their place at the same pixel heights.
    setFont(fontOf({QStringLiteral("Tahoma"), QStringLiteral("Noto Sans CJK JP"),
                    QStringLiteral("Sans Serif")},
                   11));
    m_ui->RadioGroup1->setFont(
        fontOf({QStringLiteral("MS UI Gothic"), QStringLiteral("Noto Sans CJK JP"),
                QStringLiteral("Sans Serif")},
               12));
    // A font's first use loads it, which takes tens of milliseconds: done here,
    // before the window is mapped, so that its first paint follows at once.
    for (const QAbstractButton *button : findChildren<QAbstractButton *>())
        button->fontMetrics().horizontalAdvance(button->text());
    setMinimumSize(300, 200);

    m_launcher = std::make_unique<ItemLauncher>(
        m_flags, *m_messages, [this] { return showModeOfChoice(m_ui->RadioGroup1->itemIndex()); });
    m_run = std::make_unique<RunSequence>(*m_ui->CheckListBox1, *m_launcher, m_flags);
    m_clock = std::make_unique<SystemWallClock>();
    // A run with a stop pending counts as ending: the next opening takes it back.
    m_scheduler = std::make_unique<Scheduler>(
        *m_clock, [this] { return m_run->isRunning() && m_flags.runEnabled; });
    m_backdrop = new Backdrop(this);
    connect(m_run.get(), &RunSequence::runningChanged, m_backdrop, &Backdrop::setRunning);
    m_launcher->setObserver(this);
    m_run->setObserver(this);
    ShutdownSequence::Steps shutdownSteps;
    shutdownSteps.finishCleanup = [this] { finishCleanup(); };
    shutdownSteps.writeSettings = [this] { writeSettings(); };
    shutdownSteps.logQuit = [this] {
        RunEvent quit;
        quit.type = RunEvent::Type::Quit;
        runEvent(quit);
    };
    m_shutdown = std::make_unique<ShutdownSequence>(m_flags, std::move(shutdownSteps));

    createActions();
    createTrayIcon();

    connectHandler(m_ui->Button3, &QPushButton::clicked, &MainWindow::moveUp);
    connectHandler(m_ui->Button4, &QPushButton::clicked, &MainWindow::moveDown);
    connectHandler(m_ui->Button5, &QPushButton::clicked, &MainWindow::deleteEntry);
    connectHandler(m_ui->Button6, &QPushButton::clicked, &MainWindow::clearAll);
    connectHandler(m_ui->Button7, &QPushButton::clicked, &MainWindow::addEntry);
}

MainWindow::~MainWindow() = default;

void MainWindow::createActions()
{
    m_showWindowAction = newAction(this, "Setting", QStringLiteral("Lantora設定"));
    m_startAction = newAction(this, "Start", QStringLiteral("Start"));
    m_stopAction = newAction(this, "Stop", QStringLiteral("Stop"));
    m_stopAction->setStatusTip(QStringLiteral("動作中のプログラム終了後停止します"));
    m_quitAction = newAction(this, "PQuit", QStringLiteral("終了"));
    m_aboutAction = newAction(this, "About", QStringLiteral("About "));
    m_skipAction = newAction(this, "Skip", QStringLiteral("次へ"));

    connectHandler(m_showWindowAction, &QAction::triggered, &MainWindow::showWindow);
    connectHandler(m_startAction, &QAction::triggered, &MainWindow::startByHand);
    connectHandler(m_stopAction, &QAction::triggered, &MainWindow::stopByHand);
    connectHandler(m_quitAction, &QAction::triggered, &MainWindow::quit);
    connectHandler(m_aboutAction, &QAction::triggered, &MainWindow::showAbout);
    connectHandler(m_skipAction, &QAction::triggered, &MainWindow::skipEntry);
    connect(m_run.get(), &RunSequence::startEnabledChanged, m_startAction, &QAction::setEnabled);

    m_scheduleAction = newAction(this, "Schedule", QStringLiteral("スケジュール..."));
    connectHandler(m_scheduleAction, &QAction::triggered, &MainWindow::editSchedule);
    connectHandler(m_scheduler.get(), &Scheduler::startShow, &MainWindow::startBySchedule);
    connectHandler(m_scheduler.get(), &Scheduler::endShow, &MainWindow::endBySchedule);
    // Queued: a run that ends has counted itself out by the time the tip is made.
    connectHandler(m_scheduler.get(), &Scheduler::changed, &MainWindow::updateTrayToolTip);
    connectHandler(m_run.get(), &RunSequence::startEnabledChanged, &MainWindow::updateTrayToolTip);

    linkButtonToAction(m_ui->Button1, m_startAction);
    linkButtonToAction(m_ui->Button2, m_stopAction);

    // The list's own menu, for the selected entry.
    m_timeLimitAction = newAction(this, "TimeLimit", QStringLiteral("時間制限..."));
    connectHandler(m_timeLimitAction, &QAction::triggered, &MainWindow::editTimeLimit);
    m_ui->CheckListBox1->addAction(m_timeLimitAction);
    m_ui->CheckListBox1->setContextMenuPolicy(Qt::ActionsContextMenu);
    const auto followSelection = [this] {
        m_timeLimitAction->setEnabled(m_ui->CheckListBox1->selectedEntry().has_value());
    };
    connect(m_ui->CheckListBox1->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            followSelection);
    followSelection();
}

void MainWindow::createTrayIcon()
{
    m_trayMenu = new QMenu(this);
    m_trayMenu->setObjectName(QStringLiteral("PopupMenu1"));
    const auto addItem = [this](const char *name, const QString &caption, QAction *action) {
        QAction *item = newAction(m_trayMenu, name, caption);
        linkMenuItemToAction(item, action);
        m_trayMenu->addAction(item);
    };
    const auto addSeparator = [this](const char *name) {
        m_trayMenu->addSeparator()->setObjectName(QLatin1String(name));
    };
    // An item with a check mark that flips on each click before its handler runs.
    const auto addCheckItem = [this](const char *name, const QString &caption,
                                     void (MainWindow::*handler)()) {
        QAction *item = newAction(m_trayMenu, name, caption);
        item->setCheckable(true);
        connectHandler(item, &QAction::triggered, handler);
        m_trayMenu->addAction(item);
        return item;
    };
    addItem("N5", QStringLiteral("Lantora設定 (&C)"), m_showWindowAction);
    addSeparator("N6");
    addItem("N4", QStringLiteral("Start (&S)"), m_startAction);
    addItem("N3", QStringLiteral("Stop (&P)"), m_stopAction);
    addItem("Skip1", QString(), m_skipAction);
    m_loop = addCheckItem("Loop1", QStringLiteral("Loop (&L)"), &MainWindow::applyLoop);
    m_showBackdrop =
        addCheckItem("ShowBackdrop", QStringLiteral("背景を表示"), &MainWindow::applyBackdrop);
    m_nextAtOnce =
        addCheckItem("NextAtOnce", QStringLiteral("すぐに次へ"), &MainWindow::applyNextAtOnce);
    m_unattended = addCheckItem("Unattended", QStringLiteral("エラーで停止しない"),
                                &MainWindow::applyUnattended);
    m_autostart = addCheckItem("Autostart", QStringLiteral("ログオン時に自動開始"),
                               &MainWindow::applyAutostart);
    // The check mark shows whether the login entry is there, whoever made it.
    const auto showAutostart = [this] { m_autostart->setChecked(isAutostartEnabled()); };
    connect(m_trayMenu, &QMenu::aboutToShow, this, showAutostart);
    showAutostart();
    addItem("Schedule1", QStringLiteral("スケジュール..."), m_scheduleAction);
    addSeparator("N7");
    addItem("about1", QStringLiteral("バージョン情報 (&A)"), m_aboutAction);
    addSeparator("N2");
    addItem("N1", QString(), m_quitAction);

    // The menu opens on the right button; a left or double click does nothing.
    m_trayIcon = new QSystemTrayIcon(windowIcon(), this);
    m_trayIcon->setObjectName(QStringLiteral("TrayIcon1"));
    m_trayIcon->setToolTip(QStringLiteral("Lantora"));
    m_trayIcon->setContextMenu(m_trayMenu);
    m_messages->setTrayIcon(m_trayIcon);
    // Without a notification area the program is used from its window alone; the
    // icon appears by itself once a notification area does.
    m_trayIcon->show();
}

void MainWindow::startUp()
{
    m_flags.runEnabled = true;
    m_applicationPath = QDir(QCoreApplication::applicationDirPath()).path() + QLatin1Char('/');

    const SettingsLocation location = chooseSettingsLocation(
        m_applicationPath, QFileInfo(QCoreApplication::applicationFilePath()).fileName());
    m_settings = std::make_unique<SettingsStore>(location);
    m_settings->readIniFile();
    setBounds(m_settings->windowBounds());
    m_dataPath = m_settings->dataPath(m_applicationPath);
    m_ui->RadioGroup1->setItemIndex(m_settings->itemIndex());
    m_scheduleTexts = m_settings->schedule();
    m_ui->CheckListBox1->setTexts(m_settings->loadEntries());
    m_loop->setChecked(m_settings->loop());
    applyLoop();
    m_showBackdrop->setChecked(m_settings->backdrop());
    m_backdrop->setImagePath(m_settings->backdropImage());
    applyBackdrop();
    m_nextAtOnce->setChecked(m_settings->seamless());
    applyNextAtOnce();
    m_unattended->setChecked(m_settings->unattended());
    applyUnattended();
    const QList<bool> checkMarks = m_settings->checkMarks(m_ui->CheckListBox1->count());
    for (int i = 0; i < checkMarks.size(); ++i)
        m_ui->CheckListBox1->setTicked(i, checkMarks.at(i));
    const QList<std::chrono::seconds> timeLimits =
        m_settings->timeLimits(m_ui->CheckListBox1->count());
    for (int i = 0; i < timeLimits.size(); ++i)
        m_ui->CheckListBox1->setTimeLimit(i, timeLimits.at(i));
    m_launcher->setCloseGrace(m_settings->closeGrace());

    // Shown once, in the normal state, with everything above in place.
    showWindow();
    setAcceptDrops(true);
    m_startupCompleted = true;
    cleanUpTempFiles(QDir::tempPath());
    // Started inside the opening hours (a reboot during the day): the show starts now.
    applySchedule();
}

void MainWindow::revealAfterFailedStartUp()
{
    if (!m_shutdown->isEnding() && !QSystemTrayIcon::isSystemTrayAvailable())
        showWindow();
}

void MainWindow::setBounds(const WindowBounds &stored)
{
    QList<QRect> availableAreas;
    for (const QScreen *screen : QGuiApplication::screens())
        availableAreas << screen->availableGeometry();
    const QScreen *primary = QGuiApplication::primaryScreen();
    const WindowBounds bounds = fitToDesktop(stored, minimumSize(), availableAreas,
                                             primary ? primary->availableGeometry() : QRect());
    // Left and top place the window's frame; width and height are the window's
    // own size, which is known before the window manager adds its frame.
    move(bounds.left, bounds.top);
    resize(bounds.width, bounds.height);
}

void MainWindow::finishCleanup()
{
    // Also waits for a start-up cleanup still running; the window keeps painting.
    cleanUpTempFiles(QDir::tempPath());
    m_cleanup->waitForFinished();
}

void MainWindow::cleanUpTempFiles(const QString &folder)
{
    // On a worker thread: the window answers while a large temporary folder is walked.
    m_cleanup->start(folder);
}

void MainWindow::writeSettings()
{
    if (!m_settings)
        return;
    StoredSettings settings;
    settings.windowBounds = {x(), y(), width(), height()};
    settings.dataPath = m_dataPath;
    settings.itemIndex = m_ui->RadioGroup1->itemIndex();
    settings.loop = m_loop->isChecked();
    settings.backdrop = m_showBackdrop->isChecked();
    settings.seamless = m_nextAtOnce->isChecked();
    settings.unattended = m_unattended->isChecked();
    settings.entries = m_ui->CheckListBox1->texts();
    for (int i = 0; i < m_ui->CheckListBox1->count(); ++i) {
        settings.checkMarks << m_ui->CheckListBox1->isTicked(i);
        settings.timeLimits << m_ui->CheckListBox1->timeLimit(i);
    }
    settings.schedule = m_scheduleTexts;
    m_settings->save(settings, m_startupCompleted ? SettingsStore::StartUp::Completed
                                                  : SettingsStore::StartUp::Failed);
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    // The window goes only with the program: a close that does not end it (a
    // failed write, and No to ending without saving) leaves both as they were.
    event->setAccepted(m_shutdown->close());
}

bool MainWindow::isClosing() const
{
    return m_shutdown->isClosing();
}

bool MainWindow::isEnding() const
{
    return m_shutdown->isEnding();
}

void MainWindow::querySessionEnd()
{
    m_shutdown->querySessionEnd();
}

void MainWindow::endSession()
{
    m_shutdown->endSession();
}

void MainWindow::showWindow()
{
    setWindowState(windowState() & ~(Qt::WindowMinimized | Qt::WindowMaximized));
    bringToFront();
}

void MainWindow::comeForward(const QByteArray &activationToken)
{
    if (isMinimized())
        setWindowState(windowState() & ~Qt::WindowMinimized);
    activateWithToken(activationToken, [this] { bringToFront(); });
}

void MainWindow::bringToFront()
{
    show();
    raise();
    activateWindow();
}

void MainWindow::startByHand()
{
    m_scheduler->startedByHand();
    m_run->start();
}

void MainWindow::stopByHand()
{
    m_scheduler->stoppedByHand();
    m_run->stop();
}

void MainWindow::startBySchedule()
{
    // A Stop chosen while nothing ran would end this run after its first entry.
    if (!m_run->isRunning())
        m_flags.runEnabled = true;
    m_run->start();
}

void MainWindow::endBySchedule()
{
    if (!m_run->isRunning())
        return;
    // The show ends now: the running entry is ended as Skip ends it.
    m_run->stop();
    m_launcher->endCurrentEntry();
}

void MainWindow::editSchedule()
{
    ScheduleDialog dialog(m_scheduleTexts, this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    m_scheduleTexts = dialog.texts();
    applySchedule();
}

void MainWindow::applySchedule()
{
    m_scheduler->setHours(m_scheduleTexts.enabled
                              ? std::optional(OpeningHours::fromTexts(m_scheduleTexts))
                              : std::nullopt);
}

QString MainWindow::scheduleStatus() const
{
    return m_scheduler->statusText();
}

void MainWindow::updateTrayToolTip()
{
    // "Lantora - <file name>" while an entry runs.
    QString tip = QStringLiteral("Lantora");
    if (m_nowPlaying) {
        const QString name = QFileInfo(m_nowPlaying->path).fileName();
        tip += QStringLiteral(" - ") + (name.isEmpty() ? m_nowPlaying->path : name);
    }
    if (const auto next = m_scheduler->nextChange()) {
        tip += next->change == Scheduler::Change::Start ? QStringLiteral("\n次の開始: ")
                                                        : QStringLiteral("\n次の終了: ");
        tip += next->when.toString(QStringLiteral("M/d (ddd) HH:mm"));
    }
    m_trayIcon->setToolTip(tip);
}

void MainWindow::applyLoop()
{
    m_run->setLoop(m_loop->isChecked());
}

void MainWindow::applyBackdrop()
{
    m_backdrop->setEnabled(m_showBackdrop->isChecked());
}

void MainWindow::applyNextAtOnce()
{
    m_flags.seamless = m_nextAtOnce->isChecked();
}

void MainWindow::applyUnattended()
{
    m_messages->setUnattended(m_unattended->isChecked());
}

void MainWindow::applyAutostart()
{
    QString error;
    if (!setAutostart(m_autostart->isChecked(), QCoreApplication::applicationFilePath(), &error))
        showMessageBox(QMessageBox::Warning, error);
    m_autostart->setChecked(isAutostartEnabled());
}

void MainWindow::requestStart()
{
    m_startAction->trigger();
}

void MainWindow::requestStop()
{
    m_stopAction->trigger();
}

void MainWindow::requestSkip()
{
    m_skipAction->trigger();
}

void MainWindow::requestQuit()
{
    m_quitAction->trigger();
}

RunStatus MainWindow::runStatus() const
{
    RunStatus status;
    status.state = m_run->state();
    status.loop = m_flags.loop;
    status.schedule = m_scheduler->statusText();
    if (m_nowPlaying) {
        status.entry = m_ui->CheckListBox1->playingEntry();
        status.path = m_nowPlaying->path;
        status.since = m_nowPlaying->since;
    }
    return status;
}

void MainWindow::runEvent(const RunEvent &event)
{
    m_runLog->runEvent(event);
    // Every other event means that nothing runs now.
    if (event.type == RunEvent::Type::Launch) {
        m_nowPlaying = NowPlaying{event.path, event.time};
        m_ui->CheckListBox1->setPlayingEntry(event.entry);
    } else {
        m_nowPlaying.reset();
        m_ui->CheckListBox1->setPlayingEntry(-1);
    }
    updateTrayToolTip();
}

void MainWindow::skipEntry()
{
    m_launcher->endCurrentEntry();
}

void MainWindow::editTimeLimit()
{
    const std::optional<int> entry = m_ui->CheckListBox1->selectedEntry();
    if (!entry)
        return;
    QInputDialog dialog(this);
    dialog.setObjectName(QStringLiteral("TimeLimitDialog"));
    dialog.setWindowTitle(QStringLiteral("時間制限"));
    dialog.setLabelText(QStringLiteral("制限時間 (秒、0 で制限なし):"));
    dialog.setInputMode(QInputDialog::IntInput);
    dialog.setIntRange(0, int(SettingsStore::MaxTimeLimit.count()));
    dialog.setIntValue(int(m_ui->CheckListBox1->timeLimit(*entry).count()));
    if (dialog.exec() != QDialog::Accepted)
        return;
    m_ui->CheckListBox1->setTimeLimit(*entry, std::chrono::seconds(dialog.intValue()));
}

void MainWindow::quit()
{
    close();
}

void MainWindow::showAbout()
{
    // A fresh box each time: its texts and link colours start anew.
    AboutBox box(this);
    box.exec();
}

void MainWindow::moveUp()
{
    const int index = m_ui->CheckListBox1->selectedOrFirst();
    if (index > 0)
        m_ui->CheckListBox1->exchange(index, index - 1);
}

void MainWindow::moveDown()
{
    const int index = m_ui->CheckListBox1->selectedOrFirst();
    if (index < m_ui->CheckListBox1->count() - 1)
        m_ui->CheckListBox1->exchange(index, index + 1);
}

void MainWindow::deleteEntry()
{
    m_ui->CheckListBox1->deleteEntry(m_ui->CheckListBox1->selectedOrFirst());
}

void MainWindow::clearAll()
{
    m_ui->CheckListBox1->clear();
}

void MainWindow::addEntry()
{
    QFileDialog dialog(this);
    dialog.setObjectName(QStringLiteral("OpenDialog1"));
    dialog.setFileMode(QFileDialog::ExistingFile);
    // The dialog shows links as links; what they lead to is taken below.
    dialog.setOption(QFileDialog::DontResolveSymlinks);
    dialog.setDirectory(QDir(m_dataPath).exists() ? m_dataPath : m_applicationPath);
    if (!m_lastChosenFile.isEmpty())
        dialog.selectFile(m_lastChosenFile);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    m_lastChosenFile = dialog.selectedFiles().constFirst();
    const QStringList refused = appendPaths({linkTarget(m_lastChosenFile)});
    if (!refused.isEmpty())
        showRefusedPaths(refused);
}

QStringList MainWindow::appendPaths(const QStringList &paths)
{
    QStringList refused;
    for (const QString &path : paths) {
        // The list file keeps one entry per line: such a path would come back broken.
        if (ListFile::holdsLineBreak(path))
            refused << path;
        else
            m_ui->CheckListBox1->appendEntry(path);
    }
    return refused;
}

void MainWindow::showRefusedPaths(QStringList paths)
{
    for (QString &path : paths)
        path.replace(QLatin1Char('\n'), QLatin1String("\\n"))
            .replace(QLatin1Char('\r'), QLatin1String("\\r"));
    QMessageBox::warning(this, QStringLiteral("Lantora"),
                         QStringLiteral("改行を含むパスはリストに追加できません:\n%1")
                             .arg(paths.join(QLatin1Char('\n'))));
}

namespace {
QStringList localPaths(const QMimeData *drop)
{
    QStringList paths;
    for (const QUrl &url : drop->urls()) {
        if (url.isLocalFile())
            paths << url.toLocalFile();
    }
    return paths;
}
} // namespace

void MainWindow::dragEnterEvent(QDragEnterEvent *event)
{
    if (!localPaths(event->mimeData()).isEmpty())
        event->acceptProposedAction();
}

void MainWindow::dropEvent(QDropEvent *event)
{
    event->acceptProposedAction();
    addDroppedFiles(event->mimeData());
}

void MainWindow::addDroppedFiles(const QMimeData *drop)
{
    const QStringList refused = appendPaths(localPaths(drop));
    // Told once the drop is over: the file manager is not kept waiting on a box.
    if (!refused.isEmpty())
        QTimer::singleShot(0, this, [this, refused] { showRefusedPaths(refused); });
}

void MainWindow::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    const QRect list = m_ui->CheckListBox1->geometry();
    m_ui->CheckListBox1->resize(width() - ListMargin - list.left(),
                                height() - ListMargin - list.top());
}
