#pragma once

#include <QObject>

class SingleInstance;
class MainWindow;

// Answers later starts on the single-instance socket, carrying their requests
// out with the same actions the window's buttons and menu use.
class ControlServer : public QObject
{
    Q_OBJECT

public:
    ControlServer(SingleInstance &instance, MainWindow &window, QObject *parent = nullptr);

    bool listen();

private:
    QByteArray answer(const QByteArray &line);

    SingleInstance &m_instance;
    MainWindow &m_window;
};
