/*
 * Sets up a fixed-size About dialog whose two labels act as links. The constructor sets fonts,
 * sizes and the idle black colour, and installs this dialog as the event filter of Label3 and
 * Label4. showEvent refreshes the version and operating-system texts. eventFilter passes the two
 * labels' events to linkLabelEvent, which colours the label under the mouse and opens links
 * through m_openUrl. Label3 opens the web page on a double click, and Label4 opens a new mail on a
 * single click. By default m_openUrl hands the link to QDesktopServices, and setUrlOpener can
 * replace it.
 */
#include "ui/About.h"

#include "platform/FileVersion.h"
#include "platform/OsInfo.h"

#include "ui_About.h"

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
    // The "@" is left unencoded so that the address keeps its separator, while the subject and
    // body are fully percent-encoded.
    const QByteArray link =
        "mailto:" + QUrl::toPercentEncoding(makerMail(), "@") +
        "?subject=" + QUrl::toPercentEncoding(QStringLiteral("問合せ(Tessiro)")) +
        "&body=" + QUrl::toPercentEncoding(QStringLiteral("プログラムの不具合、要望など"));
    return QUrl::fromEncoded(link, QUrl::StrictMode);
}

} // namespace

TAboutBox::TAboutBox(QWidget *parent)
    : QDialog(parent), ui(std::make_unique<Ui::TAboutBox>()),
      m_openUrl([](const QUrl &url) { QDesktopServices::openUrl(url); })
{
    ui->setupUi(this);
    // The title bar gets only the system menu and the close button; there is no minimise or
    // maximise button.
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint |
                   Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    // Locks the dialog at the size the form gives it.
    setFixedSize(size());

    setFont(boxFont(13));
    ui->Panel1->setFont(boxFont(12));
    for (QLabel *label : {ui->ProductName, ui->Label2, ui->NoticeLabel, ui->Label4, ui->Label3,
                          ui->stxWindowsVersion})
        label->setFont(boxFont(11));
    // The address is appended before the adjustSize pass below, so that Label3 is sized to fit its
    // full text.
    ui->Label3->setText(ui->Label3->text() + makerUrl());
    // The labels fit their texts; the operating-system text keeps its fixed box.
    for (QLabel *label : {ui->ProductName, ui->Label1, ui->NoticeLabel, ui->Label4, ui->Label3})
        label->adjustSize();

    // Without these filters the two labels would never reach linkLabelEvent, and neither link
    // would react.
    ui->Label3->installEventFilter(this);
    ui->Label4->installEventFilter(this);
    ui->OKButton->setFocus();
    // Both link labels start black, the same colour that a Leave event restores.
    FormCreate();
}

TAboutBox::~TAboutBox() = default;

void TAboutBox::FormCreate()
{
    setFontColor(ui->Label3, Qt::black);
    setFontColor(ui->Label4, Qt::black);
}

void TAboutBox::FormShow()
{
    const FileVersionNumbers version = readFileVersion(QCoreApplication::applicationFilePath());
    ui->Label2->setText(QStringLiteral("バージョン: %1.%2.%3.%4")
                            .arg(version.major1)
                            .arg(version.major2)
                            .arg(version.minor1)
                            .arg(version.minor2));
    // Label2 is resized after each new text because the version string can change in length.
    ui->Label2->adjustSize();
    ui->stxWindowsVersion->setText(osDescription());
}

void TAboutBox::showEvent(QShowEvent *event)
{
    // Each time the box is about to appear, not when the desktop restores it.
    if (!event->spontaneous())
        FormShow();
    QDialog::showEvent(event);
}

bool TAboutBox::eventFilter(QObject *watched, QEvent *event)
{
    // Events from any other watched object go straight to the base filter; events from the two
    // labels are handled and still passed on.
    if (watched == ui->Label3 || watched == ui->Label4)
        linkLabelEvent(static_cast<QLabel *>(watched), event);
    return QDialog::eventFilter(watched, event);
}

void TAboutBox::linkLabelEvent(QLabel *label, QEvent *event)
{
    // Anything other than Label3 is treated as Label4, the mail link.
    const bool web = label == ui->Label3;
    // The cast is only valid for mouse events, so this is called only in the button cases.
    const auto leftButton = [event] {
        return static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton;
    };
    switch (event->type()) {
    case QEvent::MouseMove:
        web ? Label3MouseMove() : Label4MouseMove();
        break;
    case QEvent::Leave:
        web ? Label3MouseLeave() : Label4MouseLeave();
        break;
    case QEvent::MouseButtonPress:
        // Only a left press on Label4 arms the click; any other press disarms it.
        m_label4Pressed = !web && leftButton();
        break;
    case QEvent::MouseButtonDblClick:
        // In a double click on Label4 (press, release, double click, release), the first release
        // opens the mail, and disarming here keeps the second release from opening it again.
        m_label4Pressed = false;
        if (web && leftButton())
            Label3DblClick();
        break;
    case QEvent::MouseButtonRelease:
        // A click: pressed and released over the label.
        if (!web && m_label4Pressed && leftButton() &&
            label->rect().contains(static_cast<QMouseEvent *>(event)->position().toPoint()))
            Label4Click();
        m_label4Pressed = false;
        break;
    default:
        break;
    }
}

void TAboutBox::Label3DblClick()
{
    m_openUrl(QUrl(makerUrl()));
}

void TAboutBox::Label3MouseMove()
{
    setFontColor(ui->Label3, Qt::blue);
}

void TAboutBox::Label3MouseLeave()
{
    setFontColor(ui->Label3, Qt::black);
}

void TAboutBox::Label4Click()
{
    m_openUrl(inquiryMailUrl());
}

void TAboutBox::Label4MouseMove()
{
    setFontColor(ui->Label4, Qt::blue);
}

void TAboutBox::Label4MouseLeave()
{
    setFontColor(ui->Label4, Qt::black);
}
