#include "ui/MainWindow.h"

#include "ui_MainWindow.h"

#include "housekeeping/TempSwfCleanup.h"
#include "platform/Activation.h"
#include "platform/FreedMemory.h"
#include "platform/ProgramFile.h"
#include "platform/ShortcutReader.h"
#include "run/EntryKind.h"
#include "settings/ListFile.h"
#include "settings/SettingsLocation.h"
#include "settings/SettingsStore.h"
#include "show/Playlist.h"
#include "show/ShowController.h"
#include "ui/AboutBox.h"
#include "ui/ActionLink.h"
#include "ui/AutoSave.h"
#include "ui/Backdrop.h"
#include "ui/DesktopFit.h"
#include "ui/LaunchMessages.h"
#include "ui/MessageBox.h"
#include "ui/ScheduleDialog.h"
#include "ui/ShutdownSequence.h"
#include "ui/StatusLine.h"
#include "ui/TimeLimitText.h"
#include "ui/TrayMenu.h"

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
#include <QWindow>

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
    for (int hop = 0; hop < 40 && QFileInfo(path).isSymbolicLink(); ++hop)
        path = QFileInfo(path).symLinkTarget();
    if (classifyEntry(path) == EntryKind::Shortcut) {
        const std::optional<ShortcutTarget> target = readShortcut(path);
        if (target && !target->path.isEmpty() && target->missingTarget.isEmpty())
            return target->path;
    }
    return path;
}

// The display mode's radio items: 0 通常表示, 1 最大表示; -1 none chosen.
ShowMode showModeOfItem(int index)
{
    switch (index) {
    case 0:
        return ShowMode::Normal;
    case 1:
        return ShowMode::Maximized;
    default:
        return ShowMode::NotChosen;
    }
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
      m_cleanup(new TempSwfCleanup(this)), m_messages(std::make_unique<LaunchMessages>()),
      m_show(std::make_unique<ShowController>(*m_messages, ShowController::Parts::system()))
{
    m_ui->setupUi(this);
    setWindowIcon(QIcon(QStringLiteral(":/lantora.png")));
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

    m_ui->CheckListBox1->setPlaylist(&m_show->playlist());
    const auto pushDisplayMode = [this](int index) {
        m_show->setDisplayMode(showModeOfItem(index));
    };
    connect(m_ui->RadioGroup1, &RadioGroup::itemIndexChanged, this, pushDisplayMode);
    pushDisplayMode(m_ui->RadioGroup1->itemIndex());
    // An error that ended a run is shown as a handler's error is.
    connect(m_show.get(), &ShowController::runFailed, this, &reportHandlerError);
    m_backdrop = new Backdrop(this);
    connect(m_show.get(), &ShowController::runningChanged, m_backdrop, &Backdrop::setRunning);
    connect(m_backdrop, &Backdrop::pictureUnusable, m_show.get(),
            &ShowController::logBackdropProblem);
    connect(m_backdrop, &Backdrop::unavailable, m_show.get(),
            [this](const QString &reason) { m_show->logBackdropProblem({}, reason); });
    ShutdownSequence::Steps shutdownSteps;
    shutdownSteps.endShow = [this] { m_show->endForQuit(); };
    shutdownSteps.finishCleanup = [this] { finishCleanup(); };
    shutdownSteps.writeSettings = [this] {
        m_autoSave->cancel();
        writeSettings();
    };
    shutdownSteps.logQuit = [this] { m_show->logQuit(); };
    m_shutdown = std::make_unique<ShutdownSequence>(std::move(shutdownSteps));
    // A close under way writes them itself (and may be asking about a failed write).
    m_autoSave = new AutoSave(
        [this] {
            if (!isClosing())
                writeSettings();
        },
        this);

    createActions();
    m_tray = new TrayMenu(*m_show, *m_backdrop,
                          {m_showWindowAction, m_startAction, m_stopAction, m_scheduleAction,
                           m_aboutAction, m_quitAction},
                          this);
    // The tray's menu opens on the window too (the list keeps its own), so a
    // desktop without a notification area reaches every command.
    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &at) { m_tray->menu()->popup(mapToGlobal(at)); });
    m_messages->setTrayIcon(m_tray->icon());
    m_statusLine = new StatusLine(*m_show, this);
    connect(m_statusLine, &StatusLine::refreshed, m_tray, &TrayMenu::showGlance);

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
    m_scheduleAction = newAction(this, "Schedule", QStringLiteral("スケジュール..."));

    connectHandler(m_showWindowAction, &QAction::triggered, &MainWindow::showWindow);
    connect(m_startAction, &QAction::triggered, m_show.get(),
            [this] { m_show->start(ShowController::By::Hand); });
    connect(m_stopAction, &QAction::triggered, m_show.get(),
            [this] { m_show->stop(ShowController::By::Hand); });
    connectHandler(m_quitAction, &QAction::triggered, &MainWindow::quit);
    connectHandler(m_aboutAction, &QAction::triggered, &MainWindow::showAbout);
    connectHandler(m_scheduleAction, &QAction::triggered, &MainWindow::editSchedule);
    connect(m_show.get(), &ShowController::startEnabledChanged, m_startAction,
            &QAction::setEnabled);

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

void MainWindow::startUp()
{
    const std::optional<QString> program = programFilePath();
    m_applicationPath = program ? QFileInfo(*program).path() + QLatin1Char('/') : QString();
    if (!program)
        qWarning("lantora: the program's folder name is not valid text in the file-name "
                 "encoding; the settings are kept in the user's settings folder");
    const SettingsLocation location = chooseSettingsLocation(
        m_applicationPath, program ? QFileInfo(*program).fileName() : QStringLiteral("lantora"));
    m_settings = std::make_unique<SettingsStore>(location);
    m_settings->readIniFile();
    setBounds(m_settings->windowBounds());
    m_fitWhenFramed = true;
    m_dataPath = m_settings->dataPath(QDir::toNativeSeparators(m_applicationPath));
    m_ui->RadioGroup1->setItemIndex(m_settings->itemIndex());
    m_show->load(*m_settings);
    m_backdrop->setImagePath(m_settings->backdropImage());
    m_backdrop->setEnabled(m_settings->backdrop());
    m_tray->showOptions();

    // Shown once, in the normal state, with everything above in place.
    showWindow();
    setAcceptDrops(true);
    m_startupCompleted = true;
    cleanUpTempFiles(QDir::tempPath());
    // Started inside the opening hours (a reboot during the day): the show starts now.
    m_show->followSchedule();
    // From here on every change of the set-up reaches the disk soon, not only at a close.
    const auto changed = [this] { m_autoSave->changed(); };
    connect(m_show.get(), &ShowController::settingsChanged, m_autoSave, changed);
    connect(m_ui->RadioGroup1, &RadioGroup::itemIndexChanged, m_autoSave, changed);
    connect(m_backdrop, &Backdrop::enabledChanged, m_autoSave, changed);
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
    // Known only once the window manager has framed the window.
    const QMargins frame = windowHandle() ? windowHandle()->frameMargins() : QMargins();
    const WindowBounds bounds = fitToDesktop(stored, minimumSize(), frame, availableAreas,
                                             primary ? primary->availableGeometry() : QRect());
    // Left and top place the window's frame; width and height are the window's
    // own size, which is known before the window manager adds its frame.
    // Only what changes: a move to where the window is would place it anew.
    if (QPoint(bounds.left, bounds.top) != pos())
        move(bounds.left, bounds.top);
    if (QSize(bounds.width, bounds.height) != size())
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
    // A Wayland window is never told where it is: the stored position stays.
    const bool positionKnown =
        !QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
    const WindowBounds stored = m_settings->windowBounds();
    settings.windowBounds = {positionKnown ? x() : stored.left, positionKnown ? y() : stored.top,
                             width(), height()};
    settings.dataPath = m_dataPath;
    settings.itemIndex = m_ui->RadioGroup1->itemIndex();
    settings.backdrop = m_backdrop->isEnabled();
    m_show->store(settings);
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

void MainWindow::editSchedule()
{
    ScheduleDialog dialog(m_show->schedule(), this);
    if (dialog.exec() == QDialog::Accepted)
        m_show->setSchedule(dialog.texts());
}

void MainWindow::requestQuit()
{
    m_quitAction->trigger();
}

void MainWindow::editTimeLimit()
{
    const std::optional<int> entry = m_ui->CheckListBox1->selectedEntry();
    if (!entry)
        return;
    Playlist &playlist = m_show->playlist();
    QInputDialog dialog(this);
    dialog.setObjectName(QStringLiteral("TimeLimitDialog"));
    dialog.setWindowTitle(QStringLiteral("時間制限"));
    dialog.setLabelText(QFileInfo(playlist.text(*entry)).fileName() +
                        QStringLiteral("\n制限時間 (秒、分:秒 または 時:分:秒。0 で制限なし):"));
    dialog.setInputMode(QInputDialog::TextInput);
    const QString current = TimeLimitText::format(playlist.timeLimit(*entry));
    dialog.setTextValue(current.isEmpty() ? QStringLiteral("0") : current);
    if (dialog.exec() != QDialog::Accepted)
        return;
    const auto limit = TimeLimitText::parse(dialog.textValue());
    if (!limit || *limit > SettingsStore::MaxTimeLimit) {
        openMessageBox(
            QMessageBox::Warning,
            QStringLiteral("制限時間が読めません: %1\n0 から 24:00:00 までで入力してください")
                .arg(dialog.textValue()),
            [] {});
        return;
    }
    playlist.setTimeLimit(*entry, *limit);
}

void MainWindow::quit()
{
    // A close under way (its question may be open) stands for this one too:
    // Qt would take a second close as agreed and take the window away.
    if (isClosing())
        return;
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
    if (index < m_show->playlist().count() - 1)
        m_ui->CheckListBox1->exchange(index, index + 1);
}

void MainWindow::deleteEntry()
{
    m_ui->CheckListBox1->deleteEntry(m_ui->CheckListBox1->selectedOrFirst());
}

void MainWindow::clearAll()
{
    m_show->playlist().clear();
    // The list may have been long: what it held goes back to the system.
    returnFreedMemory();
}

void MainWindow::addEntry()
{
    QFileDialog dialog(this);
    dialog.setObjectName(QStringLiteral("OpenDialog1"));
    dialog.setFileMode(QFileDialog::ExistingFile);
    // The dialog shows links as links; what they lead to is taken below.
    dialog.setOption(QFileDialog::DontResolveSymlinks);
    // Opened again, it shows the last picked file in its folder. The folder
    // and the name are given apart: the system's own dialog takes a full path
    // as a name to type into the stored folder.
    const QFileInfo last(m_lastChosenFile);
    if (!m_lastChosenFile.isEmpty() && last.dir().exists()) {
        dialog.setDirectory(last.dir());
        dialog.selectFile(last.fileName());
    } else {
        dialog.setDirectory(QDir(m_dataPath).exists() ? m_dataPath : m_applicationPath);
    }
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
        // The list file keeps one entry per line: such a path would come back
        // broken. Entries are kept as the system writes paths, as typed ones are.
        if (ListFile::holdsLineBreak(path))
            refused << path;
        else
            m_show->playlist().append(QDir::toNativeSeparators(path));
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

void MainWindow::fitOnceFramed()
{
    // The stored bounds were fitted before the window manager's frame was
    // known: fitted again with it, once, so the frame stays on the screen too.
    if (!m_fitWhenFramed || !windowHandle() || windowHandle()->frameMargins().isNull())
        return;
    m_fitWhenFramed = false;
    setBounds({x(), y(), width(), height()});
}

void MainWindow::moveEvent(QMoveEvent *event)
{
    QWidget::moveEvent(event);
    fitOnceFramed();
}

void MainWindow::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    fitOnceFramed();
    // The status line lies under the list, across the window.
    const QRect list = m_ui->CheckListBox1->geometry();
    const int lineHeight = m_statusLine->sizeHint().height();
    m_statusLine->setGeometry(list.left(), height() - ListMargin / 2 - lineHeight,
                              width() - ListMargin - list.left(), lineHeight);
    m_ui->CheckListBox1->resize(width() - ListMargin - list.left(),
                                m_statusLine->y() - ListMargin / 2 - list.top());
}
