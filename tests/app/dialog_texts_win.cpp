// Qt's own dialog texts as the program shows them. Run from the program's
// unpacked folder, it makes the program's application object, which takes
// Qt's translations from where the program keeps them, shows a Yes/No
// question and prints its buttons' texts. Exit code 0 when they are Japanese.
#include "app/LantoraApplication.h"

#include <QAbstractButton>
#include <QMessageBox>

#include <cstdio>

int main(int argc, char *argv[])
{
    LantoraApplication app(argc, argv);
    QMessageBox question(QMessageBox::Question, QStringLiteral("Qt texts"),
                         QStringLiteral("保存せずに終了しますか?"),
                         QMessageBox::Yes | QMessageBox::No);
    question.show();
    const QString yes = question.button(QMessageBox::Yes)->text();
    const QString no = question.button(QMessageBox::No)->text();
    std::printf("%s %s\n", qUtf8Printable(yes), qUtf8Printable(no));
    std::fflush(stdout);
    return yes.contains(QStringLiteral("はい")) && no.contains(QStringLiteral("いいえ")) ? 0 : 1;
}
