#include "ui/AutoSave.h"

#include "platform/AppError.h"
#include "ui/MessageBox.h"

namespace {
// Long enough that a burst of edits (ticking down the list) makes one write.
constexpr int DelayMs = 1000;
} // namespace

AutoSave::AutoSave(std::function<void()> write, QObject *parent)
    : QObject(parent), m_write(std::move(write))
{
    m_delay.setSingleShot(true);
    m_delay.setInterval(DelayMs);
    connect(&m_delay, &QTimer::timeout, this, &AutoSave::write);
}

void AutoSave::changed()
{
    m_delay.start();
}

void AutoSave::cancel()
{
    m_delay.stop();
}

void AutoSave::write()
{
    try {
        m_write();
        m_failureShown = false;
    } catch (const AppError &error) {
        // Not a box per edit: the first says it, the close asks again.
        if (m_failureShown)
            return;
        m_failureShown = true;
        openMessageBox(QMessageBox::Critical, error.message(), [] {});
    }
}
