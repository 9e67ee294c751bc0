#include "ui/Starter.h"

#include "ui_Starter.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>

namespace {
constexpr int ListMargin = 8;
}

TLTFrm::TLTFrm(QWidget *parent) : QWidget(parent), ui(std::make_unique<Ui::TLTFrm>())
{
    ui->setupUi(this);
    setMinimumSize(300, 200);
}

TLTFrm::~TLTFrm() = default;

void TLTFrm::FormCreate()
{
    Application_Path = QDir(QCoreApplication::applicationDirPath()).path() + QLatin1Char('/');
    SettingExecute();
    m_startupCompleted = true;
}

void TLTFrm::SettingExecute()
{
    setWindowState(windowState() & ~(Qt::WindowMinimized | Qt::WindowMaximized));
    show();
    raise();
    activateWindow();
}

void TLTFrm::comeForward(const QByteArray &activationToken)
{
    Q_UNUSED(activationToken);
    SettingExecute();
}

void TLTFrm::closeEvent(QCloseEvent *event)
{
    event->accept();
    QCoreApplication::quit();
}

void TLTFrm::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    const QRect list = ui->CheckListBox1->geometry();
    ui->CheckListBox1->resize(width() - ListMargin - list.left(), height() - ListMargin - list.top());
}
