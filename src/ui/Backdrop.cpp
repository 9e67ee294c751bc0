#include "ui/Backdrop.h"

#include "platform/RegularFile.h"
#include "platform/StackingHints.h"

#include <QGuiApplication>
#include <QImageReader>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <QWidget>

namespace {
// One screen's cover: the picture fills the window, cut to its shape, or black.
class BackdropWindow : public QWidget
{
public:
    explicit BackdropWindow(const QImage &image)
        : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnBottomHint |
                               Qt::WindowDoesNotAcceptFocus),
          m_image(image)
    {
        setObjectName(QStringLiteral("Backdrop"));
        setWindowTitle(QStringLiteral("Lantora backdrop"));
        setAttribute(Qt::WA_ShowWithoutActivating);
        setAttribute(Qt::WA_OpaquePaintEvent);
        // Never a reason to end the program, whatever the main window does.
        setAttribute(Qt::WA_QuitOnClose, false);
        setCursor(Qt::BlankCursor);
    }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        QWidget::resizeEvent(event);
        m_picture = coverPicture();
    }

    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        if (m_picture.isNull())
            painter.fillRect(rect(), Qt::black);
        else
            painter.drawPixmap(0, 0, m_picture);
    }

private:
    // Scaled in proportion until it covers the window, in device pixels, and
    // cut evenly on the sides that stand over.
    QPixmap coverPicture() const
    {
        if (m_image.isNull())
            return {};
        const qreal ratio = devicePixelRatioF();
        const QSize target = (QSizeF(size()) * ratio).toSize();
        const QImage scaled =
            m_image.scaled(target, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
        QPixmap picture = QPixmap::fromImage(scaled.copy(QRect(
            QPoint((scaled.width() - target.width()) / 2, (scaled.height() - target.height()) / 2),
            target)));
        picture.setDevicePixelRatio(ratio);
        return picture;
    }

    const QImage &m_image;
    QPixmap m_picture;
};
} // namespace

Backdrop::Backdrop(QObject *parent)
    : QObject(parent), m_stacking(std::make_unique<StackingHints>(QGuiApplication::platformName()))
{
    connect(qGuiApp, &QGuiApplication::screenAdded, this, [this](QScreen *screen) {
        if (isShown())
            cover(screen);
    });
    connect(qGuiApp, &QGuiApplication::screenRemoved, this, &Backdrop::uncover);
}

Backdrop::~Backdrop()
{
    hide();
}

void Backdrop::setEnabled(bool enabled)
{
    if (enabled == m_enabled)
        return;
    m_enabled = enabled;
    update();
    Q_EMIT enabledChanged(enabled);
}

void Backdrop::setRunning(bool running)
{
    m_running = running;
    update();
}

void Backdrop::setImagePath(const QString &path)
{
    m_imagePath = path;
}

void Backdrop::update()
{
    const bool wanted = m_enabled && m_running;
    if (wanted == isShown())
        return;
    if (wanted)
        show();
    else
        hide();
}

void Backdrop::show()
{
    if (!m_stacking->canKeepBelow())
        return;
    if (!m_imagePath.isEmpty()) {
        Picture picture = readPicture(m_imagePath);
        m_image = std::move(picture.image);
        if (m_image.isNull())
            Q_EMIT pictureUnusable(m_imagePath, picture.problem);
    }
    const QList<QScreen *> screens = QGuiApplication::screens();
    for (QScreen *screen : screens)
        cover(screen);
}

Backdrop::Picture Backdrop::readPicture(const QString &path)
{
    QFile file;
    QString reason;
    if (!openRegularFile(file, path, QIODevice::ReadOnly, &reason))
        return {{}, reason};
    // The content tells the format: a file that is no picture says so, whatever its name.
    QImageReader reader(&file);
    reader.setDecideFormatFromContent(true);
    reader.setAutoTransform(true);
    // Shown, a pixel takes 4 bytes; Qt refuses a picture past its limit
    // without saying why.
    const QSize size = reader.size();
    const qint64 limitMiB = reader.allocationLimit();
    if (size.isValid() && limitMiB > 0 && qint64(size.width()) * size.height() * 4 > limitMiB << 20)
        return {{},
                QStringLiteral("too large: %1 × %2 pixels take more than %3 MiB")
                    .arg(size.width())
                    .arg(size.height())
                    .arg(limitMiB)};
    QImage image = reader.read();
    if (image.isNull())
        return {{}, reader.errorString()};
    return {std::move(image), {}};
}

void Backdrop::cover(QScreen *screen)
{
    auto *window = new BackdropWindow(m_image);
    m_windows.insert(screen, window);
    window->setScreen(screen);
    window->setGeometry(screen->geometry());
    connect(screen, &QScreen::geometryChanged, window,
            [window](const QRect &geometry) { window->setGeometry(geometry); });
    // The stacking request must be in place before the window manager first sees it.
    m_stacking->keepBelow(window->winId());
    window->show();
}

void Backdrop::uncover(QScreen *screen)
{
    delete m_windows.take(screen);
}

void Backdrop::hide()
{
    qDeleteAll(m_windows);
    m_windows.clear();
    m_image = QImage();
}
