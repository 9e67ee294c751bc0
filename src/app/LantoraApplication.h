#pragma once

#include <QApplication>

// The application object. An error that escapes any handler ends up here: it is
// shown in the default error box and the program goes on.
class LantoraApplication : public QApplication
{
    Q_OBJECT

public:
    LantoraApplication(int &argc, char **argv);

    bool notify(QObject *receiver, QEvent *event) override;

Q_SIGNALS:
    // The desktop session asked the program to quit (Lantora never asks itself).
    void quitRequested();

protected:
    bool event(QEvent *event) override;
    // Shows the default error box.
    virtual void reportError(const QString &message);
};
