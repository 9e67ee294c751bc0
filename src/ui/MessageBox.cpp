#include "ui/MessageBox.h"

#include <QApplication>
#include <QFontMetrics>
#include <QGridLayout>
#include <QSpacerItem>

namespace {
// Room for the title bar's icon and its buttons (minimize, maximize, close) beside
// the caption.
constexpr int TitleBarControlsWidth = 160;

void keepCaptionRoom(QMessageBox &box)
{
    const QString caption = box.windowTitle();
    // The box sizes itself to its text; a row of fixed width below everything
    // keeps it from getting narrower than the title bar needs.
    const int width =
        QFontMetrics(QApplication::font("QMdiSubWindowTitleBar")).horizontalAdvance(caption) +
        TitleBarControlsWidth;
    if (auto *grid = qobject_cast<QGridLayout *>(box.layout()))
        grid->addItem(new QSpacerItem(width, 0, QSizePolicy::Fixed, QSizePolicy::Fixed),
                      grid->rowCount(), 0, 1, grid->columnCount());
}
} // namespace

QMessageBox::StandardButton showMessageBox(QMessageBox::Icon icon, const QString &text,
                                           QMessageBox::StandardButtons buttons,
                                           QMessageBox::StandardButton defaultButton)
{
    QMessageBox box(icon, QStringLiteral("Lantora"), text, buttons);
    box.setDefaultButton(defaultButton);
    keepCaptionRoom(box);
    return QMessageBox::StandardButton(box.exec());
}

void openMessageBox(QMessageBox::Icon icon, const QString &text, std::function<void()> closed)
{
    auto *box = new QMessageBox(icon, QStringLiteral("Lantora"), text, QMessageBox::Ok);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::ApplicationModal);
    keepCaptionRoom(*box);
    QObject::connect(box, &QMessageBox::finished, box, [closed = std::move(closed)] { closed(); });
    box->show();
}
