#include "platform/HangWatch.h"

#include "platform/LaunchJob_win.h"

#include <QElapsedTimer>
#include <QHash>
#include <QTimer>

#include <qt_windows.h>

#include <algorithm>

namespace {
// IsHungAppWindow says so once a window has not taken its messages for this long.
constexpr qint64 SystemJudgesAfterMs = 5000;

// The visible top-level windows that a process of `owners` made.
QList<HWND> topLevelWindows(const QSet<DWORD> &owners)
{
    struct Search
    {
        const QSet<DWORD> *owners;
        QList<HWND> found;
    } search{&owners, {}};
    EnumWindows(
        [](HWND window, LPARAM context) -> BOOL {
            auto *search = reinterpret_cast<Search *>(context);
            DWORD owner = 0;
            GetWindowThreadProcessId(window, &owner);
            if (search->owners->contains(owner) && IsWindowVisible(window))
                search->found.append(window);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}
} // namespace

// The system judges a window hung once it has not taken its messages for 5
// seconds (IsHungAppWindow); a window it has judged so at every look for the
// rest of `hungAfter` makes the launch hung, so the threshold counts from the
// window's last answer on both systems.
class HangWatch::Private
{
public:
    Private(HangWatch *owner, qint64 pid, std::chrono::milliseconds hungAfter)
        : m_owner(owner), m_launch(DWORD(pid)),
          m_judgedHungForMs(std::max<qint64>(0, hungAfter.count() - SystemJudgesAfterMs))
    {
        m_since.start();
        m_lookTimer.setInterval(lookInterval(hungAfter));
        QObject::connect(&m_lookTimer, &QTimer::timeout, owner, [this] { look(); });
        m_lookTimer.start();
    }

private:
    void look()
    {
        const qint64 now = m_since.elapsed();
        // Since when each window has been found hung; a window that answers
        // again, or has gone, starts afresh.
        QHash<HWND, qint64> hungSince;
        for (HWND window : topLevelWindows(m_launch.processes())) {
            if (!IsHungAppWindow(window))
                continue;
            const qint64 since = m_hungSince.value(window, now);
            if (now - since >= m_judgedHungForMs) {
                m_lookTimer.stop();
                Q_EMIT m_owner->hung();
                return;
            }
            hungSince.insert(window, since);
        }
        m_hungSince = hungSince;
    }

    HangWatch *m_owner;
    LaunchMembers m_launch;
    qint64 m_judgedHungForMs;
    QElapsedTimer m_since;
    QTimer m_lookTimer;
    QHash<HWND, qint64> m_hungSince;
};

HangWatch::HangWatch(qint64 pid, std::chrono::milliseconds hungAfter, QObject *parent)
    : QObject(parent), d(std::make_unique<Private>(this, pid, hungAfter))
{}

HangWatch::~HangWatch() = default;
