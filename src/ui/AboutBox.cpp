#include "ui/AboutBox.h"

#include "platform/FileVersion.h"
#include "platform/OsInfo.h"

#include "ui_AboutBox.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QMouseEvent>
#include <QShowEvent>

namespace {

// The maker's addresses are settings of the build.
QString makerUrl()
{
    return QStringLiteral(LANTORA_MAKER_URL);
}

QString makerMail()
{
    return QStringLiteral(LANTORA_MAKER_MAIL);
}

// The box's typeface at a character height in pixels, with a Japanese-capable
// stand-in where the first is not installed.
QFont boxFont(int pixelHeight)
{
    QFont font;
    font.setFamilies({QStringLiteral("Meiryo UI"), QStringLiteral("Noto Sans CJK JP")});
    font.setPixelSize(pixelHeight);
    return font;
}

void setFontColor(QLabel *label, Qt::GlobalColor color)
{
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
}

// A new inquiry mail to the maker. Every part is percent-encoded as UTF-8, so
// that the mail program takes both the subject and the body.
QUrl inquiryMailUrl()
{
    const QByteArray link =
        "mailto:" + QUrl::toPercentEncoding(makerMail(), "@") +
        "?subject=" + QUrl::toPercentEncoding(QStringLiteral("問合せ(Tessiro)")) +
        "&body=" + QUrl::toPercentEncoding(QStringLiteral("プログラムの不具合、要望など"));
    return QUrl::fromEncoded(link, QUrl::StrictMode);
}

} // namespace

AboutBox::AboutBox(QWidget *parent)
    : QDialog(parent), m_ui(std::make_unique<Ui::AboutBox>()),
      m_openUrl([](const QUrl &url) { QDesktopServices::openUrl(url); })
{
    m_ui->setupUi(this);
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint |
                   Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    setFixedSize(size());

    setFont(boxFont(13));
    m_ui->Panel1->setFont(boxFont(12));
    for (QLabel *label : {m_ui->ProductName, m_ui->Label2, m_ui->NoticeLabel, m_ui->Label4,
                          m_ui->Label3, m_ui->stxWindowsVersion})
        label->setFont(boxFont(11));
    m_ui->Label3->setText(m_ui->Label3->text() + makerUrl());
    // The labels fit their texts; the operating-system text keeps its fixed box.
    for (QLabel *label :
         {m_ui->ProductName, m_ui->Label1, m_ui->NoticeLabel, m_ui->Label4, m_ui->Label3})
        label->adjustSize();

    m_ui->Label3->installEventFilter(this);
    m_ui->Label4->installEventFilter(this);
    m_ui->OKButton->setFocus();
    setFontColor(m_ui->Label3, Qt::black);
    setFontColor(m_ui->Label4, Qt::black);
}

AboutBox::~AboutBox() = default;

void AboutBox::showVersionTexts()
{
    const FileVersionNumbers version = readFileVersion(QCoreApplication::applicationFilePath());
    m_ui->Label2->setText(QStringLiteral("バージョン: %1.%2.%3.%4")
                              .arg(version.major1)
                              .arg(version.major2)
                              .arg(version.minor1)
                              .arg(version.minor2));
    m_ui->Label2->adjustSize();
    m_ui->stxWindowsVersion->setText(osDescription());
}

void AboutBox::showEvent(QShowEvent *event)
{
    // Each time the box is about to appear, not when the desktop restores it.
    if (!event->spontaneous())
        showVersionTexts();
    QDialog::showEvent(event);
}

bool AboutBox::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_ui->Label3 || watched == m_ui->Label4)
        linkLabelEvent(static_cast<QLabel *>(watched), event);
    return QDialog::eventFilter(watched, event);
}

void AboutBox::linkLabelEvent(QLabel *label, QEvent *event)
{
    const bool web = label == m_ui->Label3;
    const auto leftButton = [event] {
        return static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton;
    };
    switch (event->type()) {
    case QEvent::MouseMove:
        setFontColor(label, Qt::blue);
        break;
    case QEvent::Leave:
        setFontColor(label, Qt::black);
        break;
    case QEvent::MouseButtonPress:
        m_mailLinkPressed = !web && leftButton();
        break;
    case QEvent::MouseButtonDblClick:
        m_mailLinkPressed = false;
        if (web && leftButton())
            m_openUrl(QUrl(makerUrl()));
        break;
    case QEvent::MouseButtonRelease:
        // A click: pressed and released over the label.
        if (!web && m_mailLinkPressed && leftButton() &&
            label->rect().contains(static_cast<QMouseEvent *>(event)->position().toPoint()))
            m_openUrl(inquiryMailUrl());
        m_mailLinkPressed = false;
        break;
    default:
        break;
    }
}
