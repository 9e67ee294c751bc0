/*
 * Keeps the label's text in step with the show: each status change or timer tick builds a glance
 * of the show at the current time, shows its line and passes the glance on through refreshed.
 */
#include "ui/StatusLine.h"

#include "show/ShowController.h"

namespace {
constexpr int CountdownMs = 1000;
} // namespace

StatusLine::StatusLine(const ShowController &show, QWidget *parent) : QLabel(parent), m_show(show)
{
    setObjectName(QStringLiteral("StatusLine"));
    m_countdown.setInterval(CountdownMs);
    connect(&m_countdown, &QTimer::timeout, this, &StatusLine::refresh);
    connect(&m_show, &ShowController::statusChanged, this, &StatusLine::refresh);
    refresh();
}

void StatusLine::refresh()
{
    const ShowGlance glance = ShowGlance::of(m_show, QDateTime::currentDateTime());
    setText(glance.line());
    // The timer runs only while the glance counts down; the isActive check stops a running timer
    // from restarting, which would shift its one-second ticks.
    if (glance.countsDown() && !m_countdown.isActive())
        m_countdown.start();
    else if (!glance.countsDown())
        m_countdown.stop();
    Q_EMIT refreshed(glance);
}
