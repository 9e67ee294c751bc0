// Starts a program and watches it from outside, through the X server, as a
// window manager would: when its window is mapped, when the window first
// answers a ping (drawn, and its event loop free), its peak memory, and, on
// request, how quickly the window answers pings while a named thread of the
// program runs.
//
// window_probe [--settle MS] [--during THREAD] -- PROGRAM [ARGUMENTS...]
//
// Prints one line of name=value pairs:
//   map_ms     process start to MapNotify of its window (matched by _NET_WM_PID)
//   map_cpu_ms the processor time the program had used by then, which a busy
//              machine does not stretch
//   ready_ms   process start to the first answer to a ping; pings go every
//              5 ms from the map on
//   peak_kib   VmHWM, read MS milliseconds (default 500) after the first answer
// with --during, pinging goes on until THREAD (a name as in
// /proc/PID/task/*/comm) has come and gone, and for one second at least, and
// adds:
//   thread_ms  how long THREAD was seen running after the map
//   pings      the pings sent from the first answer on
//   worst_ms   the longest any of those took to be answered

#include "platform/EwmhDesktop_linux.h"

#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace {
using Clock = std::chrono::steady_clock;

double msBetween(Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration<double, std::milli>(to - from).count();
}

xcb_atom_t atom(xcb_connection_t *x, const char *name)
{
    xcb_intern_atom_reply_t *reply =
        xcb_intern_atom_reply(x, xcb_intern_atom(x, 0, std::strlen(name), name), nullptr);
    const xcb_atom_t result = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return result;
}

std::optional<pid_t> windowPid(xcb_connection_t *x, xcb_window_t window, xcb_atom_t pidAtom)
{
    xcb_get_property_reply_t *reply = xcb_get_property_reply(
        x, xcb_get_property(x, 0, window, pidAtom, XCB_ATOM_CARDINAL, 0, 1), nullptr);
    std::optional<pid_t> pid;
    if (reply && xcb_get_property_value_length(reply) == 4)
        pid = *static_cast<const uint32_t *>(xcb_get_property_value(reply));
    std::free(reply);
    return pid;
}

long peakKib(pid_t pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0)
            return std::atol(line.c_str() + 6);
    }
    return -1;
}

// Processor time of the process's threads so far, from the scheduler's
// nanosecond counts; threads that have ended are not counted.
double processorMs(pid_t pid)
{
    double ns = 0;
    std::error_code error;
    for (const auto &task :
         std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", error)) {
        std::ifstream schedstat(task.path() / "schedstat");
        double running = 0;
        if (schedstat >> running)
            ns += running;
    }
    return ns / 1e6;
}

bool threadRuns(pid_t pid, const std::string &name)
{
    std::error_code error;
    for (const auto &task :
         std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", error)) {
        std::ifstream comm(task.path() / "comm");
        std::string taskName;
        if (std::getline(comm, taskName) && taskName == name)
            return true;
    }
    return false;
}

// Waits up to `timeout` for the next event; nullptr when none came.
xcb_generic_event_t *nextEvent(xcb_connection_t *x, std::chrono::milliseconds timeout)
{
    if (xcb_generic_event_t *event = xcb_poll_for_event(x))
        return event;
    pollfd watched{xcb_get_file_descriptor(x), POLLIN, 0};
    if (poll(&watched, 1, int(timeout.count())) <= 0)
        return nullptr;
    return xcb_poll_for_event(x);
}

struct Ping
{
    Clock::time_point sent;
    std::optional<Clock::time_point> answered;
};

// Pings the window as a window manager does; each ping carries its number in
// the timestamp field, and its answer comes back to the root window.
class Pinger
{
public:
    Pinger(xcb_connection_t *x, xcb_window_t root, xcb_window_t window)
        : m_x(x), m_root(root), m_window(window), m_protocols(atom(x, "WM_PROTOCOLS")),
          m_ping(atom(x, "_NET_WM_PING"))
    {}

    // Sends a ping when one is due and takes in the answers that came.
    void step(bool sending)
    {
        const Clock::time_point now = Clock::now();
        if (sending && now >= m_next) {
            // As the program's hang watch pings: the serial in the time's place.
            sendProtocolMessage(m_x, m_window, m_protocols, m_ping, uint32_t(pings.size()),
                                {m_window});
            xcb_flush(m_x);
            pings.push_back({now, std::nullopt});
            m_next = now + std::chrono::milliseconds(5);
        }
        xcb_generic_event_t *event = nextEvent(m_x, std::chrono::milliseconds(1));
        if (!event)
            return;
        if ((event->response_type & 0x7f) == XCB_CLIENT_MESSAGE) {
            const auto *reply = reinterpret_cast<xcb_client_message_event_t *>(event);
            const uint32_t number = reply->data.data32[1];
            if (reply->window == m_root && reply->data.data32[0] == m_ping &&
                number < pings.size() && !pings[number].answered) {
                pings[number].answered = Clock::now();
                if (!firstAnswer)
                    firstAnswer = pings[number].answered;
            }
        }
        std::free(event);
    }

    bool allAnswered() const
    {
        return std::all_of(pings.begin(), pings.end(), [](const Ping &p) { return p.answered; });
    }

    std::vector<Ping> pings;
    std::optional<Clock::time_point> firstAnswer;

private:
    xcb_connection_t *m_x;
    xcb_window_t m_root;
    xcb_window_t m_window;
    xcb_atom_t m_protocols;
    xcb_atom_t m_ping;
    Clock::time_point m_next = Clock::now();
};

// Pings from the map until THREAD has come and gone, and for one second at
// least, then waits a while for the answers still on their way. Returns the
// figures to print.
std::string pingDuring(Pinger &pinger, pid_t pid, const std::string &threadName)
{
    std::optional<Clock::time_point> seen, gone;
    const Clock::time_point begin = Clock::now();
    while ((seen && !gone) || msBetween(begin, Clock::now()) < 1000) {
        const bool runs = threadRuns(pid, threadName);
        if (runs && !seen)
            seen = Clock::now();
        if (!runs && seen && !gone)
            gone = Clock::now();
        pinger.step(true);
    }
    const Clock::time_point over = Clock::now();
    while (!pinger.allAnswered() && msBetween(over, Clock::now()) < 5000)
        pinger.step(false);

    double worst = 0;
    int count = 0;
    for (const Ping &ping : pinger.pings) {
        if (!pinger.firstAnswer || ping.sent < *pinger.firstAnswer)
            continue;
        ++count;
        worst = std::max(worst, msBetween(ping.sent, ping.answered.value_or(Clock::now())));
    }
    char figures[120];
    std::snprintf(figures, sizeof figures, " thread_ms=%.0f pings=%d worst_ms=%.1f",
                  seen ? msBetween(*seen, gone.value_or(*seen)) : 0.0, count, worst);
    return figures;
}
} // namespace

int main(int argc, char *argv[])
{
    int settleMs = 500;
    std::string threadName;
    int first = 1;
    for (; first < argc && std::strcmp(argv[first], "--") != 0; ++first) {
        if (!std::strcmp(argv[first], "--settle") && first + 1 < argc)
            settleMs = std::atoi(argv[++first]);
        else if (!std::strcmp(argv[first], "--during") && first + 1 < argc)
            threadName = argv[++first];
    }
    if (first + 1 >= argc) {
        std::fprintf(stderr, "usage: window_probe [--settle MS] [--during THREAD] -- PROGRAM...\n");
        return 2;
    }

    xcb_connection_t *x = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(x)) {
        std::fprintf(stderr, "window_probe: no X display\n");
        return 2;
    }
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(x)).data->root;
    // Maps of top-level windows, and the answers to pings, which Qt sends to the
    // root window for StructureNotify or SubstructureRedirect.
    const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    xcb_change_window_attributes(x, root, XCB_CW_EVENT_MASK, &mask);
    const xcb_atom_t pidAtom = atom(x, "_NET_WM_PID");
    xcb_flush(x);

    pid_t pid = 0;
    const Clock::time_point start = Clock::now();
    if (posix_spawn(&pid, argv[first + 1], nullptr, nullptr, argv + first + 1, environ) != 0) {
        std::fprintf(stderr, "window_probe: cannot start %s\n", argv[first + 1]);
        return 2;
    }

    std::optional<xcb_window_t> window;
    double mapMs = 0;
    double mapProcessorMs = 0;
    while (!window) {
        xcb_generic_event_t *event = nextEvent(x, std::chrono::milliseconds(30000));
        if (!event)
            break;
        if ((event->response_type & 0x7f) == XCB_MAP_NOTIFY) {
            const auto *map = reinterpret_cast<xcb_map_notify_event_t *>(event);
            const double ms = msBetween(start, Clock::now());
            if (!map->override_redirect && windowPid(x, map->window, pidAtom) == pid) {
                window = map->window;
                mapMs = ms;
                mapProcessorMs = processorMs(pid);
            }
        }
        std::free(event);
    }

    int status = 1;
    if (window) {
        Pinger pinger(x, root, *window);
        std::string during;
        if (threadName.empty()) {
            while (!pinger.firstAnswer && msBetween(start, Clock::now()) < 30000)
                pinger.step(true);
        } else {
            during = pingDuring(pinger, pid, threadName);
        }
        if (pinger.firstAnswer) {
            std::printf("map_ms=%.1f map_cpu_ms=%.1f ready_ms=%.1f%s", mapMs, mapProcessorMs,
                        msBetween(start, *pinger.firstAnswer), during.c_str());
            if (threadName.empty()) {
                std::this_thread::sleep_for(std::chrono::milliseconds(settleMs));
                std::printf(" peak_kib=%ld", peakKib(pid));
            }
            std::printf("\n");
            status = 0;
        } else {
            std::fprintf(stderr, "window_probe: the window never answered\n");
        }
    } else {
        std::fprintf(stderr, "window_probe: %s showed no window\n", argv[first + 1]);
    }
    kill(pid, SIGTERM);
    for (int waited = 0; waitpid(pid, nullptr, WNOHANG) == 0; ++waited) {
        if (waited == 500)
            kill(pid, SIGKILL);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    xcb_disconnect(x);
    return status;
}
