#pragma once

#include <QObject>
#include <QStringList>

#include <memory>

// What a hold of the screen achieved: the routes that took, in a fixed order,
// and why the others did not.
struct AwakeRoutes
{
    QStringList taken;
    // "route: why" for each route that did not take, joined by "; ".
    QString refusals;
};

// Keeps the display on, and the screensaver with its automatic lock away,
// while held: by every route the session offers, keeping the ones that answer.
class ScreenAwake : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    // Asks every route; the answers come together in settled(). A hold that is
    // on already is kept as it is.
    virtual void hold() = 0;
    // Lets go of every route that took, and of any that answers later.
    virtual void release() = 0;

Q_SIGNALS:
    // Every route asked by hold() has answered, or given up waiting.
    void settled(const AwakeRoutes &routes);
};

// The routes of this system. On X11: "screensaver" (the MIT-SCREEN-SAVER
// extension's suspend, which the server drops with our connection) and "dpms"
// (display power management switched off, and back on at the release). On a
// Wayland compositor: "wayland-idle-inhibit" (an idle inhibitor, where the
// compositor offers it and the layer shell to show its surface on). On the
// session bus, in this order: "portal" (the desktop portal's idle inhibit),
// "screensaver-service" (org.freedesktop.ScreenSaver) and "gnome-session"
// (org.gnome.SessionManager's idle inhibit). On Windows: "execution-state".
class SystemScreenAwake : public ScreenAwake
{
    Q_OBJECT

public:
    // Puts back first what a hold of an earlier run of the program left
    // changed when it ended without letting go (a crash, a kill).
    explicit SystemScreenAwake(QObject *parent = nullptr);
    // Lets go.
    ~SystemScreenAwake() override;

    void hold() override;
    void release() override;

private:
    class Private;
    std::unique_ptr<Private> d;
};
