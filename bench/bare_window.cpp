// The yardsticks for Lantora's start-up: the smallest Qt Widgets program that
// shows a window, built with the same compiler and flags. With --label it also
// shows one line of Japanese text, which loads the fonts any real window needs.
#include <QApplication>
#include <QLabel>
#include <QWidget>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("BareWindow"));
    window.resize(300, 200);
    if (app.arguments().contains(QStringLiteral("--label")))
        new QLabel(QStringLiteral("通常表示 リスト追加"), &window);
    window.show();
    return app.exec();
}
