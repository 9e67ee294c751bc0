#include "ui/Backdrop.h"

#include "platform/LayerBackdrop.h"
#include "platform/RegularFile.h"
#include "platform/StackingHints.h"

#include <QGuiApplication>
#include <QImageReader>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <QWidget>

namespace {
// `image` scaled in proportion until it covers `target`, and cut evenly on the
// sides that stand over.
QImage coverImage(const QImage &image, QSize target)
{
    const QImage scaled =
        image.scaled(target, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    return scaled.copy(QRect(
        QPoint((scaled.width() - target.width()) / 2, (scaled.height() - target.height()) / 2),
        target));
}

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
    // In device pixels.
    QPixmap coverPicture() const
    {
        if (m_image.isNull())
            return {};
        const qreal ratio = devicePixelRatioF();
        QPixmap picture =
            QPixmap::fromImage(coverImage(m_image, (QSizeF(size()) * ratio).toSize()));
        picture.setDevicePixelRatio(ratio);
        return picture;
    }

    const QImage &m_image;
    QPixmap m_picture;
};
} // namespace

Backdrop::Backdrop(QObject *parent)
    : QObject(parent), m_stacking(std::make_unique<StackingHints>(QGuiApplication::platformName())),
      m_layer(std::make_unique<LayerBackdrop>())
{
    connect(qGuiApp, &QGuiApplication::screenAdded, this, [this](QScreen *screen) {
        if (!m_windows.isEmpty())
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

bool Backdrop::isShown() const
{
    return !m_windows.isEmpty() || m_layer->isShown();
}

void Backdrop::show()
{
    if (m_stacking->canKeepBelow()) {
        loadPicture();
        const QList<QScreen *> screens = QGuiApplication::screens();
        for (QScreen *screen : screens)
            cover(screen);
        return;
    }
    // The layer paints when the compositor gives each screen its size, from
    // the event loop: the picture is read by then.
    QString refusal;
    if (m_layer->show([this](uchar *pixels, QSize size,
                             qsizetype bytesPerLine) { paintCover(pixels, size, bytesPerLine); },
                      &refusal))
        loadPicture();
    else if (!refusal.isEmpty() && !std::exchange(m_toldUnavailable, true))
        Q_EMIT unavailable(QStringLiteral("not shown: ") + refusal);
}

void Backdrop::loadPicture()
{
    if (m_imagePath.isEmpty())
        return;
    Picture picture = readPicture(m_imagePath);
    m_image = std::move(picture.image);
    if (m_image.isNull())
        Q_EMIT pictureUnusable(m_imagePath, picture.problem);
}

void Backdrop::paintCover(uchar *pixels, QSize size, qsizetype bytesPerLine) const
{
    QImage target(pixels, size.width(), size.height(), bytesPerLine, QImage::Format_RGB32);
    if (m_image.isNull())
        target.fill(Qt::black);
    else
        QPainter(&target).drawImage(0, 0, coverImage(m_image, size));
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
    m_layer->hide();
    m_image = QImage();
}
