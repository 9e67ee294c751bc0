#pragma once

#include "ui/ErrorReporter.h"

#include <QApplication>

class MainWindow;

// The application object. It shows the errors that handlers report in the
// default error box, and the program goes on.
class LantoraApplication : public QApplication, public ErrorReporter
{
    Q_OBJECT

public:
    LantoraApplication(int &argc, char **argv);

    // The program's name, maker and version, for the command line as well.
    static void setIdentity();

    // The last safety net: every handler of ours reports its own errors (see
    // runHandler()). An error that still reaches Qt's event dispatch is shown
    // here as well, and named on standard error as the fault it is.
    bool notify(QObject *receiver, QEvent *event) override;

    // The window's start-up. Should it fail part-way, its error is shown first;
    // then, where no notification area could bring the hidden window back, the
    // window is shown. False when it failed.
    bool startUp(MainWindow &window);

    // Shows the default error box.
    void reportError(const QString &message) override;

Q_SIGNALS:
    // The desktop session asked the program to quit (Lantora never asks itself).
    void quitRequested();

protected:
    bool event(QEvent *event) override;
};
