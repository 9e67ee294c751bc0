#pragma once

#include <QObject>
#include <QString>

#include <memory>

// Tells when someone gives this machine input: a key, a button, a touch or a
// move of the pointer, whichever program it goes to. Costs nothing while not
// watching.
class InputActivity : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    // Why input cannot be seen here; empty where it can.
    virtual QString unavailableReason() const = 0;
    virtual void watch(bool on) = 0;

Q_SIGNALS:
    // Input came just now. A stream of it (a pointer that keeps moving) is told
    // a few times a second, not once for each event.
    void inputSeen();
};

// The system's input. On X11: the XInput 2 raw events of every device, read on
// a connection of our own (the screensaver's idle time would not do: the
// show's awake hold resets it). A Wayland session does not show us its input.
// On Windows: the time of the last input, looked at every second while watching.
class SystemInputActivity : public InputActivity
{
    Q_OBJECT

public:
    explicit SystemInputActivity(QObject *parent = nullptr);
    ~SystemInputActivity() override;

    QString unavailableReason() const override;
    void watch(bool on) override;

private:
    class Private;
    std::unique_ptr<Private> d;
};
