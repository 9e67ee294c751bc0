#pragma once

#include <QHash>
#include <QImage>
#include <QObject>

#include <memory>

class LayerBackdrop;
class QScreen;
class QWidget;
class StackingHints;

// A frameless window over each whole screen, beneath every other window, for
// as long as a run goes on while it is enabled: between two entries the
// visitors see it instead of the desktop. Black, or a picture scaled to cover
// each screen in proportion. It never takes the focus and hides the pointer
// over itself. It is shown only where the desktop keeps it below the other
// windows, or, on Wayland, has a layer beneath them (LayerBackdrop); elsewhere
// it stays away and nothing fails.
class Backdrop : public QObject
{
    Q_OBJECT

public:
    explicit Backdrop(QObject *parent = nullptr);
    ~Backdrop() override;

    void setEnabled(bool enabled);
    bool isEnabled() const { return m_enabled; }
    void setRunning(bool running);
    // An empty path, or a file that cannot be read as a picture, gives black.
    void setImagePath(const QString &path);

    bool isShown() const;

    // The picture at `path`, or why it cannot be used (a null image then).
    struct Picture
    {
        QImage image;
        QString problem;
    };
    static Picture readPicture(const QString &path);

Q_SIGNALS:
    // Switched on or off (the tray's 背景を表示).
    void enabledChanged(bool enabled);
    // The picture was not shown, and why: said each time the backdrop appears.
    void pictureUnusable(const QString &path, const QString &reason);
    // A Wayland desktop has no way to show the backdrop, and why: said once.
    void unavailable(const QString &reason);

private:
    void update();
    void show();
    void loadPicture();
    void paintCover(uchar *pixels, QSize size, qsizetype bytesPerLine) const;
    void cover(QScreen *screen);
    void uncover(QScreen *screen);
    void hide();

    bool m_enabled = false;
    bool m_running = false;
    QString m_imagePath;
    // Read when the backdrop is shown, dropped when it goes.
    QImage m_image;
    std::unique_ptr<StackingHints> m_stacking;
    QHash<QScreen *, QWidget *> m_windows;
    std::unique_ptr<LayerBackdrop> m_layer;
    bool m_toldUnavailable = false;
};
