// The yardsticks for Lantora's start-up: the smallest Qt Widgets program that
// shows a window, built with the same compiler and flags. With --texts it also
// shows the main window's texts in the main window's fonts, which loads the
// fonts (Japanese included) that any such window needs.
#include <QApplication>
#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("BareWindow"));
    window.resize(300, 200);
    if (app.arguments().contains(QStringLiteral("--texts"))) {
        QFont buttons;
        buttons.setFamilies({QStringLiteral("Tahoma"), QStringLiteral("Noto Sans CJK JP"),
                             QStringLiteral("Sans Serif")});
        buttons.setPixelSize(11);
        QFont modes = buttons;
        modes.setFamilies({QStringLiteral("MS UI Gothic"), QStringLiteral("Noto Sans CJK JP"),
                           QStringLiteral("Sans Serif")});
        modes.setPixelSize(12);
        auto *layout = new QVBoxLayout(&window);
        const auto addLabel = [layout](const char *text, const QFont &font) {
            auto *label = new QLabel(QString::fromUtf8(text));
            label->setFont(font);
            layout->addWidget(label);
        };
        for (const char *text : {"Start", "Stop", "リスト追加", "UP", "DOWN", "Del", "All Clr"})
            addLabel(text, buttons);
        for (const char *text : {"通常表示", "最大表示"})
            addLabel(text, modes);
    }
    window.show();
    return app.exec();
}
