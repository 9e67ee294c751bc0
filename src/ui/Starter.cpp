#include "ui/Starter.h"

#include "ui_Starter.h"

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
#include "ui/About.h"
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

TLTFrm::TLTFrm(QWidget *parent)
    : QWidget(parent), ui(std::make_unique<Ui::TLTFrm>()), m_cleanup(new TempSwfCleanup(this)),
      m_runLog(std::make_unique<RunLog>(RunLog::defaultPath())),
      m_messages(std::make_unique<LaunchMessages>())
{
    ui->setupUi(this);
    setWindowIcon(QIcon(QStringLiteral(":/lantora.svg")));
    // Where Tahoma and MS UI Gothic are missing, a Japanese-capable sans takes
    // their place at the same pixel heights.
    setFont(fontOf({QStringLiteral("Tahoma"), QStringLiteral("Noto Sans CJK JP"),
                    QStringLiteral("Sans Serif")},
                   11));
    ui->RadioGroup1->setFont(
        fontOf({QStringLiteral("MS UI Gothic"), QStringLiteral("Noto Sans CJK JP"),
                QStringLiteral("Sans Serif")},
               12));
    // A font's first use loads it, which takes tens of milliseconds: done here,
    // before the window is mapped, so that its first paint follows at once.
    for (const QAbstractButton *button : findChildren<QAbstractButton *>())
        button->fontMetrics().horizontalAdvance(button->text());
    setMinimumSize(300, 200);

    m_launcher = std::make_unique<ItemLauncher>(
        m_flags, *m_messages, [this] { return showModeOfChoice(ui->RadioGroup1->itemIndex()); });
    m_run = std::make_unique<RunSequence>(*ui->CheckListBox1, *m_launcher, m_flags);
    m_clock = std::make_unique<SystemWallClock>();
    // A run with a stop pending counts as ending: the next opening takes it back.
    m_scheduler = std::make_unique<Scheduler>(
        *m_clock, [this] { return m_run->isRunning() && m_flags.runEnabled; });
    m_backdrop = new Backdrop(this);
    connect(m_run.get(), &RunSequence::runningChanged, m_backdrop, &Backdrop::setRunning);
    m_launcher->setObserver(this);
    m_run->setObserver(this);
    ShutdownSequence::Steps shutdownSteps;
    shutdownSteps.finishCleanup = [this] { FormCloseQuery(); };
    shutdownSteps.writeSettings = [this] { FormClose(); };
    shutdownSteps.logQuit = [this] {
        RunEvent quit;
        quit.type = RunEvent::Type::Quit;
        runEvent(quit);
    };
    m_shutdown = std::make_unique<ShutdownSequence>(m_flags, std::move(shutdownSteps));

    createActions();
    createTrayIcon();

    connectHandler(ui->Button3, &QPushButton::clicked, &TLTFrm::Button3Click);
    connectHandler(ui->Button4, &QPushButton::clicked, &TLTFrm::Button4Click);
    connectHandler(ui->Button5, &QPushButton::clicked, &TLTFrm::Button5Click);
    connectHandler(ui->Button6, &QPushButton::clicked, &TLTFrm::Button6Click);
    connectHandler(ui->Button7, &QPushButton::clicked, &TLTFrm::Button7Click);
}

TLTFrm::~TLTFrm() = default;

void TLTFrm::createActions()
{
    Setting = newAction(this, "Setting", QStringLiteral("Lantora設定"));
    Start = newAction(this, "Start", QStringLiteral("Start"));
    Stop = newAction(this, "Stop", QStringLiteral("Stop"));
    Stop->setStatusTip(QStringLiteral("動作中のプログラム終了後停止します"));
    PQuit = newAction(this, "PQuit", QStringLiteral("終了"));
    About = newAction(this, "About", QStringLiteral("About "));
    Skip = newAction(this, "Skip", QStringLiteral("次へ"));

    connectHandler(Setting, &QAction::triggered, &TLTFrm::SettingExecute);
    connectHandler(Start, &QAction::triggered, &TLTFrm::StartExecute);
    connectHandler(Stop, &QAction::triggered, &TLTFrm::StopExecute);
    connectHandler(PQuit, &QAction::triggered, &TLTFrm::PQuitExecute);
    connectHandler(About, &QAction::triggered, &TLTFrm::AboutExecute);
    connectHandler(Skip, &QAction::triggered, &TLTFrm::SkipExecute);
    connect(m_run.get(), &RunSequence::startEnabledChanged, Start, &QAction::setEnabled);

    Schedule = newAction(this, "Schedule", QStringLiteral("スケジュール..."));
    connectHandler(Schedule, &QAction::triggered, &TLTFrm::ScheduleExecute);
    connectHandler(m_scheduler.get(), &Scheduler::startShow, &TLTFrm::startBySchedule);
    connectHandler(m_scheduler.get(), &Scheduler::endShow, &TLTFrm::endBySchedule);
    // Queued: a run that ends has counted itself out by the time the tip is made.
    connectHandler(m_scheduler.get(), &Scheduler::changed, &TLTFrm::updateTrayToolTip);
    connectHandler(m_run.get(), &RunSequence::startEnabledChanged, &TLTFrm::updateTrayToolTip);

    linkButtonToAction(ui->Button1, Start);
    linkButtonToAction(ui->Button2, Stop);

    // The list's own menu, for the selected entry.
    TimeLimit = newAction(this, "TimeLimit", QStringLiteral("時間制限..."));
    connectHandler(TimeLimit, &QAction::triggered, &TLTFrm::TimeLimitExecute);
    ui->CheckListBox1->addAction(TimeLimit);
    ui->CheckListBox1->setContextMenuPolicy(Qt::ActionsContextMenu);
    const auto followSelection = [this] {
        TimeLimit->setEnabled(ui->CheckListBox1->selectedEntry().has_value());
    };
    connect(ui->CheckListBox1->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            followSelection);
    followSelection();
}

void TLTFrm::createTrayIcon()
{
    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    const auto addItem = [this](const char *name, const QString &caption, QAction *action) {
        QAction *item = newAction(PopupMenu1, name, caption);
        linkMenuItemToAction(item, action);
        PopupMenu1->addAction(item);
    };
    const auto addSeparator = [this](const char *name) {
        PopupMenu1->addSeparator()->setObjectName(QLatin1String(name));
    };
    // An item with a check mark that flips on each click before its handler runs.
    const auto addCheckItem = [this](const char *name, const QString &caption,
                                     void (TLTFrm::*handler)()) {
        QAction *item = newAction(PopupMenu1, name, caption);
        item->setCheckable(true);
        connectHandler(item, &QAction::triggered, handler);
        PopupMenu1->addAction(item);
        return item;
    };
    addItem("N5", QStringLiteral("Lantora設定 (&C)"), Setting);
    addSeparator("N6");
    addItem("N4", QStringLiteral("Start (&S)"), Start);
    addItem("N3", QStringLiteral("Stop (&P)"), Stop);
    addItem("Skip1", QString(), Skip);
    Loop1 = addCheckItem("Loop1", QStringLiteral("Loop (&L)"), &TLTFrm::Loop1Click);
    m_showBackdrop =
        addCheckItem("ShowBackdrop", QStringLiteral("背景を表示"), &TLTFrm::showBackdropClick);
    m_nextAtOnce =
        addCheckItem("NextAtOnce", QStringLiteral("すぐに次へ"), &TLTFrm::nextAtOnceClick);
    m_unattended =
        addCheckItem("Unattended", QStringLiteral("エラーで停止しない"), &TLTFrm::unattendedClick);
    m_autostart =
        addCheckItem("Autostart", QStringLiteral("ログオン時に自動開始"), &TLTFrm::autostartClick);
    // The check mark shows whether the login entry is there, whoever made it.
    const auto showAutostart = [this] { m_autostart->setChecked(isAutostartEnabled()); };
    connect(PopupMenu1, &QMenu::aboutToShow, this, showAutostart);
    showAutostart();
    addItem("Schedule1", QStringLiteral("スケジュール..."), Schedule);
    addSeparator("N7");
    addItem("about1", QStringLiteral("バージョン情報 (&A)"), About);
    addSeparator("N2");
    addItem("N1", QString(), PQuit);

    // The menu opens on the right button; a left or double click does nothing.
    TrayIcon1 = new QSystemTrayIcon(windowIcon(), this);
    TrayIcon1->setObjectName(QStringLiteral("TrayIcon1"));
    TrayIcon1->setToolTip(QStringLiteral("Lantora"));
    TrayIcon1->setContextMenu(PopupMenu1);
    m_messages->setTrayIcon(TrayIcon1);
    // Without a notification area the program is used from its window alone; the
    // icon appears by itself once a notification area does.
    TrayIcon1->show();
}

void TLTFrm::FormCreate()
{
    m_flags.runEnabled = true;
    Application_Path = QDir(QCoreApplication::applicationDirPath()).path() + QLatin1Char('/');

    const SettingsLocation location = chooseSettingsLocation(
        Application_Path, QFileInfo(QCoreApplication::applicationFilePath()).fileName());
    m_settings = std::make_unique<SettingsStore>(location);
    m_settings->readIniFile();
    setBounds(m_settings->windowBounds());
    DataPath = m_settings->dataPath(Application_Path);
    ui->RadioGroup1->setItemIndex(m_settings->itemIndex());
    m_scheduleTexts = m_settings->schedule();
    ui->CheckListBox1->setTexts(m_settings->loadEntries());
    Loop1->setChecked(m_settings->loop());
    Loop1Click();
    m_showBackdrop->setChecked(m_settings->backdrop());
    m_backdrop->setImagePath(m_settings->backdropImage());
    showBackdropClick();
    m_nextAtOnce->setChecked(m_settings->seamless());
    nextAtOnceClick();
    m_unattended->setChecked(m_settings->unattended());
    unattendedClick();
    const QList<bool> checkMarks = m_settings->checkMarks(ui->CheckListBox1->count());
    for (int i = 0; i < checkMarks.size(); ++i)
        ui->CheckListBox1->setTicked(i, checkMarks.at(i));
    const QList<std::chrono::seconds> timeLimits =
        m_settings->timeLimits(ui->CheckListBox1->count());
    for (int i = 0; i < timeLimits.size(); ++i)
        ui->CheckListBox1->setTimeLimit(i, timeLimits.at(i));
    m_launcher->setCloseGrace(m_settings->closeGrace());

    // Shown once, in the normal state, with everything above in place.
    SettingExecute();
    setAcceptDrops(true);
    m_startupCompleted = true;
    DeleteTempSwfFiles(QDir::tempPath());
    // Started inside the opening hours (a reboot during the day): the show starts now.
    applySchedule();
}

void TLTFrm::revealAfterFailedStartUp()
{
    if (!m_shutdown->isEnding() && !QSystemTrayIcon::isSystemTrayAvailable())
        SettingExecute();
}

void TLTFrm::setBounds(const WindowBounds &stored)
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

void TLTFrm::FormCloseQuery()
{
    // Also waits for a start-up cleanup still running; the window keeps painting.
    DeleteTempSwfFiles(QDir::tempPath());
    m_cleanup->waitForFinished();
}

void TLTFrm::DeleteTempSwfFiles(const QString &folder)
{
    // On a worker thread: the window answers while a large temporary folder is walked.
    m_cleanup->start(folder);
}

void TLTFrm::FormClose()
{
    if (!m_settings)
        return;
    StoredSettings settings;
    settings.windowBounds = {x(), y(), width(), height()};
    settings.dataPath = DataPath;
    settings.itemIndex = ui->RadioGroup1->itemIndex();
    settings.loop = Loop1->isChecked();
    settings.backdrop = m_showBackdrop->isChecked();
    settings.seamless = m_nextAtOnce->isChecked();
    settings.unattended = m_unattended->isChecked();
    settings.entries = ui->CheckListBox1->texts();
    for (int i = 0; i < ui->CheckListBox1->count(); ++i) {
        settings.checkMarks << ui->CheckListBox1->isTicked(i);
        settings.timeLimits << ui->CheckListBox1->timeLimit(i);
    }
    settings.schedule = m_scheduleTexts;
    m_settings->save(settings, m_startupCompleted ? SettingsStore::StartUp::Completed
                                                  : SettingsStore::StartUp::Failed);
}

void TLTFrm::closeEvent(QCloseEvent *event)
{
    // The window goes only with the program: a close that does not end it (a
    // failed write, and No to ending without saving) leaves both as they were.
    event->setAccepted(m_shutdown->close());
}

bool TLTFrm::isClosing() const
{
    return m_shutdown->isClosing();
}

bool TLTFrm::isTerminating() const
{
    return m_shutdown->isEnding();
}

void TLTFrm::querySessionEnd()
{
    m_shutdown->querySessionEnd();
}

void TLTFrm::endSession()
{
    m_shutdown->endSession();
}

void TLTFrm::SettingExecute()
{
    setWindowState(windowState() & ~(Qt::WindowMinimized | Qt::WindowMaximized));
    bringToFront();
}

void TLTFrm::comeForward(const QByteArray &activationToken)
{
    if (isMinimized())
        setWindowState(windowState() & ~Qt::WindowMinimized);
    activateWithToken(activationToken, [this] { bringToFront(); });
}

void TLTFrm::bringToFront()
{
    show();
    raise();
    activateWindow();
}

void TLTFrm::StartExecute()
{
    m_scheduler->startedByHand();
    m_run->start();
}

void TLTFrm::StopExecute()
{
    m_scheduler->stoppedByHand();
    m_run->stop();
}

void TLTFrm::startBySchedule()
{
    // A Stop chosen while nothing ran would end this run after its first entry.
    if (!m_run->isRunning())
        m_flags.runEnabled = true;
    m_run->start();
}

void TLTFrm::endBySchedule()
{
    if (!m_run->isRunning())
        return;
    // The show ends now: the running entry is ended as Skip ends it.
    m_run->stop();
    m_launcher->endCurrentEntry();
}

void TLTFrm::ScheduleExecute()
{
    ScheduleDialog dialog(m_scheduleTexts, this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    m_scheduleTexts = dialog.texts();
    applySchedule();
}

void TLTFrm::applySchedule()
{
    m_scheduler->setHours(m_scheduleTexts.enabled
                              ? std::optional(OpeningHours::fromTexts(m_scheduleTexts))
                              : std::nullopt);
}

QString TLTFrm::scheduleStatus() const
{
    return m_scheduler->statusText();
}

void TLTFrm::updateTrayToolTip()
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
    TrayIcon1->setToolTip(tip);
}

void TLTFrm::Loop1Click()
{
    m_run->setLoop(Loop1->isChecked());
}

void TLTFrm::showBackdropClick()
{
    m_backdrop->setEnabled(m_showBackdrop->isChecked());
}

void TLTFrm::nextAtOnceClick()
{
    m_flags.seamless = m_nextAtOnce->isChecked();
}

void TLTFrm::unattendedClick()
{
    m_messages->setUnattended(m_unattended->isChecked());
}

void TLTFrm::autostartClick()
{
    QString error;
    if (!setAutostart(m_autostart->isChecked(), QCoreApplication::applicationFilePath(), &error))
        showMessageBox(QMessageBox::Warning, error);
    m_autostart->setChecked(isAutostartEnabled());
}

void TLTFrm::requestStart()
{
    Start->trigger();
}

void TLTFrm::requestStop()
{
    Stop->trigger();
}

void TLTFrm::requestSkip()
{
    Skip->trigger();
}

void TLTFrm::requestQuit()
{
    PQuit->trigger();
}

RunStatus TLTFrm::runStatus() const
{
    RunStatus status;
    status.state = m_run->state();
    status.loop = m_flags.loop;
    status.schedule = m_scheduler->statusText();
    if (m_nowPlaying) {
        status.entry = ui->CheckListBox1->playingEntry();
        status.path = m_nowPlaying->path;
        status.since = m_nowPlaying->since;
    }
    return status;
}

void TLTFrm::runEvent(const RunEvent &event)
{
    m_runLog->runEvent(event);
    // Every other event means that nothing runs now.
    if (event.type == RunEvent::Type::Launch) {
        m_nowPlaying = NowPlaying{event.path, event.time};
        ui->CheckListBox1->setPlayingEntry(event.entry);
    } else {
        m_nowPlaying.reset();
        ui->CheckListBox1->setPlayingEntry(-1);
    }
    updateTrayToolTip();
}

void TLTFrm::SkipExecute()
{
    m_launcher->endCurrentEntry();
}

void TLTFrm::TimeLimitExecute()
{
    const std::optional<int> entry = ui->CheckListBox1->selectedEntry();
    if (!entry)
        return;
    QInputDialog dialog(this);
    dialog.setObjectName(QStringLiteral("TimeLimitDialog"));
    dialog.setWindowTitle(QStringLiteral("時間制限"));
    dialog.setLabelText(QStringLiteral("制限時間 (秒、0 で制限なし):"));
    dialog.setInputMode(QInputDialog::IntInput);
    dialog.setIntRange(0, int(SettingsStore::MaxTimeLimit.count()));
    dialog.setIntValue(int(ui->CheckListBox1->timeLimit(*entry).count()));
    if (dialog.exec() != QDialog::Accepted)
        return;
    ui->CheckListBox1->setTimeLimit(*entry, std::chrono::seconds(dialog.intValue()));
}

void TLTFrm::PQuitExecute()
{
    close();
}

void TLTFrm::AboutExecute()
{
    // A fresh box each time: its texts and link colours start anew.
    TAboutBox AboutBox(this);
    AboutBox.exec();
}

void TLTFrm::Button3Click()
{
    const int index = ui->CheckListBox1->selectedOrFirst();
    if (index > 0)
        ui->CheckListBox1->exchange(index, index - 1);
}

void TLTFrm::Button4Click()
{
    const int index = ui->CheckListBox1->selectedOrFirst();
    if (index < ui->CheckListBox1->count() - 1)
        ui->CheckListBox1->exchange(index, index + 1);
}

void TLTFrm::Button5Click()
{
    ui->CheckListBox1->deleteEntry(ui->CheckListBox1->selectedOrFirst());
}

void TLTFrm::Button6Click()
{
    ui->CheckListBox1->clear();
}

void TLTFrm::Button7Click()
{
    QFileDialog OpenDialog1(this);
    OpenDialog1.setObjectName(QStringLiteral("OpenDialog1"));
    OpenDialog1.setFileMode(QFileDialog::ExistingFile);
    // The dialog shows links as links; what they lead to is taken below.
    OpenDialog1.setOption(QFileDialog::DontResolveSymlinks);
    OpenDialog1.setDirectory(QDir(DataPath).exists() ? DataPath : Application_Path);
    if (!m_lastChosenFile.isEmpty())
        OpenDialog1.selectFile(m_lastChosenFile);
    if (OpenDialog1.exec() != QDialog::Accepted || OpenDialog1.selectedFiles().isEmpty())
        return;
    m_lastChosenFile = OpenDialog1.selectedFiles().constFirst();
    const QStringList refused = appendPaths({linkTarget(m_lastChosenFile)});
    if (!refused.isEmpty())
        showRefusedPaths(refused);
}

QStringList TLTFrm::appendPaths(const QStringList &paths)
{
    QStringList refused;
    for (const QString &path : paths) {
        // The list file keeps one entry per line: such a path would come back broken.
        if (ListFile::holdsLineBreak(path))
            refused << path;
        else
            ui->CheckListBox1->appendEntry(path);
    }
    return refused;
}

void TLTFrm::showRefusedPaths(QStringList paths)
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

void TLTFrm::dragEnterEvent(QDragEnterEvent *event)
{
    if (!localPaths(event->mimeData()).isEmpty())
        event->acceptProposedAction();
}

void TLTFrm::dropEvent(QDropEvent *event)
{
    event->acceptProposedAction();
    WMDropFiles(event->mimeData());
}

void TLTFrm::WMDropFiles(const QMimeData *drop)
{
    const QStringList refused = appendPaths(localPaths(drop));
    // Told once the drop is over: the file manager is not kept waiting on a box.
    if (!refused.isEmpty())
        QTimer::singleShot(0, this, [this, refused] { showRefusedPaths(refused); });
}

void TLTFrm::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    const QRect list = ui->CheckListBox1->geometry();
    ui->CheckListBox1->resize(width() - ListMargin - list.left(),
                              height() - ListMargin - list.top());
}
