#pragma once

#include <QObject>

class MainWindow;
class ShowController;
class SingleInstance;

// Answers later starts on the single-instance socket: Start, Stop, 次へ and
// Status go to the show, coming forward and Quit to the window.
class ControlServer : public QObject
{
    Q_OBJECT

public:
    ControlServer(SingleInstance &instance, ShowController &show, MainWindow &window,
                  QObject *parent = nullptr);

    bool listen();
    // Words the status line ends with (the watcher's restarts), if any.
    void setStatusSuffix(const QByteArray &words) { m_statusSuffix = words; }

private:
    QByteArray answer(const QByteArray &line);

    SingleInstance &m_instance;
    ShowController &m_show;
    MainWindow &m_window;
    QByteArray m_statusSuffix;
};
