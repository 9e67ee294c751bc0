#include "platform/Dpms_linux.h"

#include "platform/EwmhDesktop_linux.h"
#include "platform/SystemFolders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <cstdlib>

namespace {
// The note: the display's name, then 1 or 0 for the switch as it was.
QString displayName()
{
    return qEnvironmentVariable("DISPLAY");
}
} // namespace

XcbConnection connectToX11Display()
{
    if (!isX11Session())
        return {};
    XcbConnection connection(xcb_connect(nullptr, nullptr));
    if (xcb_connection_has_error(connection.get()))
        return {};
    return connection;
}

Dpms::Dpms(xcb_connection_t *connection) : m_connection(connection)
{
    const xcb_query_extension_reply_t *extension =
        xcb_get_extension_data(m_connection, &xcb_dpms_id);
    if (!extension || !extension->present) {
        m_missingReason = QStringLiteral("the X server has no DPMS extension");
        return;
    }
    xcb_dpms_capable_reply_t *capable =
        xcb_dpms_capable_reply(m_connection, xcb_dpms_capable(m_connection), nullptr);
    if (!capable || !capable->capable)
        m_missingReason = QStringLiteral("the display is not DPMS capable");
    free(capable);
}

bool Dpms::isEnabled() const
{
    if (!m_missingReason.isEmpty())
        return false;
    xcb_dpms_info_reply_t *info =
        xcb_dpms_info_reply(m_connection, xcb_dpms_info(m_connection), nullptr);
    const bool enabled = info && info->state;
    free(info);
    return enabled;
}

std::optional<xcb_dpms_dpms_mode_t> Dpms::level() const
{
    if (!m_missingReason.isEmpty())
        return std::nullopt;
    xcb_dpms_info_reply_t *info =
        xcb_dpms_info_reply(m_connection, xcb_dpms_info(m_connection), nullptr);
    std::optional<xcb_dpms_dpms_mode_t> level;
    // With the switch off the server keeps the display on.
    if (info)
        level = info->state ? xcb_dpms_dpms_mode_t(info->power_level) : XCB_DPMS_DPMS_MODE_ON;
    free(info);
    return level;
}

bool Dpms::succeeded(xcb_void_cookie_t request) const
{
    xcb_generic_error_t *error = xcb_request_check(m_connection, request);
    const bool done = !error;
    free(error);
    return done;
}

QString Dpms::notePath() const
{
    return QDir(userStateFolder()).filePath(QStringLiteral("Pelmora/Lantora/dpms-before"));
}

bool Dpms::setEnabled(bool enabled)
{
    if (!m_missingReason.isEmpty())
        return false;
    const bool wasEnabled = isEnabled();
    if (wasEnabled == enabled)
        return true;
    // Noted before the change, so that a crash right after it still finds it;
    // a note already there holds the state before all our changes.
    if (!QFile::exists(notePath())) {
        QDir().mkpath(QFileInfo(notePath()).path());
        QSaveFile note(notePath());
        if (!note.open(QIODevice::WriteOnly))
            return false;
        note.write(displayName().toUtf8() + '\n' + (wasEnabled ? "1" : "0") + '\n');
        if (!note.commit())
            return false;
    }
    return succeeded(enabled ? xcb_dpms_enable_checked(m_connection)
                             : xcb_dpms_disable_checked(m_connection));
}

bool Dpms::forceLevel(xcb_dpms_dpms_mode_t level)
{
    if (!setEnabled(true))
        return false;
    return succeeded(xcb_dpms_force_level_checked(m_connection, level));
}

void Dpms::putBack()
{
    QFile note(notePath());
    if (!note.open(QIODevice::ReadOnly))
        return;
    const QList<QByteArray> lines = note.readAll().split('\n');
    note.close();
    // A note of another display waits for a start on that one.
    if (lines.size() < 2 || QString::fromUtf8(lines.at(0)) != displayName())
        return;
    // A server that refuses now gets another try at the next start.
    if (m_missingReason.isEmpty() &&
        !succeeded(lines.at(1) == "1" ? xcb_dpms_enable_checked(m_connection)
                                      : xcb_dpms_disable_checked(m_connection)))
        return;
    QFile::remove(notePath());
}

void Dpms::putBackLeftOver()
{
    if (const XcbConnection connection = connectToX11Display())
        Dpms(connection.get()).putBack();
}
