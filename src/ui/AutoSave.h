#pragma once

#include <QObject>
#include <QTimer>

#include <functional>

// Writes the settings a moment after the last change, so that a set-up
// survives a power cut; the close writes them as well. A write that fails is
// shown once, until one succeeds again; every later change tries again.
class AutoSave : public QObject
{
    Q_OBJECT

public:
    // `write` throws AppError when the settings cannot be written.
    explicit AutoSave(std::function<void()> write, QObject *parent = nullptr);

    // Something stored changed: the write follows once changes pause.
    void changed();
    // A write now makes the pending one needless (the close).
    void cancel();

private:
    void write();

    std::function<void()> m_write;
    QTimer m_delay;
    bool m_failureShown = false;
};
