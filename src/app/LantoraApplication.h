#pragma once

#include "platform/AppError.h"

#include <QApplication>

#include <exception>

class TLTFrm;

// The application object. An error that escapes any handler ends up here: it is
// shown in the default error box and the program goes on.
class LantoraApplication : public QApplication
{
    Q_OBJECT

public:
    LantoraApplication(int &argc, char **argv);

    // The program's name, maker and version, for the command line as well.
    static void setIdentity();

    bool notify(QObject *receiver, QEvent *event) override;

    // The window's start-up. Should it fail part-way, its error is shown first;
    // then, where no notification area could bring the hidden window back, the
    // window is shown. False when it failed.
    bool startUp(TLTFrm &window);

Q_SIGNALS:
    // The desktop session asked the program to quit (Lantora never asks itself).
    void quitRequested();

protected:
    bool event(QEvent *event) override;
    // Shows the default error box.
    virtual void reportError(const QString &message);

private:
    // Runs a handler; an error it raises is reported. False when it raised one.
    template <typename Handler> bool runHandler(Handler &&handler)
    {
        try {
            handler();
            return true;
        } catch (const AppError &error) {
            reportError(error.message());
        } catch (const std::exception &error) {
            reportError(QString::fromLocal8Bit(error.what()));
        }
        return false;
    }
};
