#pragma once

#include <QObject>

class QSocketNotifier;

// Turns SIGTERM and SIGHUP (the end of the desktop session, a system shutdown)
// into a Qt signal delivered by the event loop, where it is safe to act on it.
// Windows sends no such signal to a program with windows: log-off and shut-down
// arrive as the session manager's end-of-session, and this never fires there.
class TerminationSignal : public QObject
{
    Q_OBJECT

public:
    explicit TerminationSignal(QObject *parent = nullptr);
    ~TerminationSignal() override;

Q_SIGNALS:
    void received();

private:
    QSocketNotifier *m_notifier = nullptr;
};
