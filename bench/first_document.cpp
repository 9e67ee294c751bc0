// Opening a document through the desktop, Lantora's route (shellOpen) beside
// `gio open`: from the call (or the start of `gio open`) to the first
// instruction of the document's handler, a small program that notes the
// moment. Each round runs, in turn and in the opposite order to the round
// before: a fresh process that opens LATER + 1 documents as `lantora --start`
// does, right after building its window while GIO is read ahead ("start"), a
// fresh process that opens them after idling as a started Lantora does before
// its first document, reading ahead a second after its start-up ("idle"), and
// LATER + 1 runs of `gio open`. The first document of each process and the later ones are taken
// apart; the ratios to `gio open` are taken within each round and printed as
// min/median/max.
//
// The handler is the default application for text files in a temporary home;
// the rest of the desktop's applications and MIME database are the system's.
// Run it as bench/first_document.sh does, on an X display without a session
// bus, or set the environment yourself.
//   bench_first_document [ROUNDS] [LATER]
//   bench_first_document --open FILE COUNT start|idle   (one measured process)
#include "platform/ShellOpen.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

#include <spawn.h>
#include <sys/wait.h>

extern char **environ;

namespace {
// What a started Lantora has behind it before the first document of a show:
// its window up and at least a moment's idling.
constexpr int IdleMs = 1500;
// What `lantora --start` does between its start and the first entry: build
// its window (the bare window with the same texts maps in about this long).
constexpr int WindowBuildMs = 60;

qint64 nowNs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

QString stampPath()
{
    return qEnvironmentVariable("LANTORA_BENCH_STAMP");
}

// Milliseconds from `startNs` to the handler's stamp, once it has written one.
double waitForStamp(qint64 startNs)
{
    QFile stamp(stampPath());
    for (int look = 0; look < 20000 && !stamp.exists(); ++look)
        QThread::usleep(250);
    if (!stamp.open(QIODevice::ReadOnly))
        return -1;
    const qint64 ns = stamp.readAll().trimmed().toLongLong();
    stamp.remove();
    return double(ns - startNs) / 1e6;
}

void reap(qint64 pid)
{
    if (pid > 0)
        ::waitpid(pid_t(pid), nullptr, 0);
}

// The measured process: COUNT documents through Lantora's route, one a line.
int openDocuments(const QString &file, int count, bool idle)
{
    warmShellOpen();
    QEventLoop loop;
    QTimer::singleShot(idle ? IdleMs : WindowBuildMs, &loop, &QEventLoop::quit);
    loop.exec();
    for (int i = 0; i < count; ++i) {
        const qint64 start = nowNs();
        const ShellLaunch launch = shellOpen(file);
        if (launch.outcome != ShellLaunch::Started) {
            std::fprintf(stderr, "shellOpen: %s\n", qPrintable(launch.error));
            return 1;
        }
        std::printf("%.3f\n", waitForStamp(start));
        std::fflush(stdout);
        reap(launch.pid);
    }
    return 0;
}

std::vector<double> viaLantora(const QString &file, int count, const char *mode)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(QCoreApplication::applicationFilePath(),
                  {QStringLiteral("--open"), file, QString::number(count), QLatin1String(mode)});
    process.waitForFinished(120000);
    std::vector<double> times;
    for (const QByteArray &line : process.readAllStandardOutput().split('\n')) {
        if (!line.isEmpty())
            times.push_back(line.toDouble());
    }
    return times;
}

std::vector<double> viaGio(const QString &file, int count)
{
    const QByteArray path = QFile::encodeName(file);
    std::vector<double> times;
    for (int i = 0; i < count; ++i) {
        char *const argv[] = {const_cast<char *>("gio"), const_cast<char *>("open"),
                              const_cast<char *>(path.constData()), nullptr};
        pid_t pid = -1;
        const qint64 start = nowNs();
        if (posix_spawnp(&pid, "gio", nullptr, nullptr, argv, environ) != 0)
            return {};
        times.push_back(waitForStamp(start));
        reap(pid);
    }
    return times;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2.0;
}

// min/median/max
QByteArray spread(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return QStringLiteral("%1/%2/%3")
        .arg(values.front(), 0, 'f', 2)
        .arg(median(values), 0, 'f', 2)
        .arg(values.back(), 0, 'f', 2)
        .toUtf8();
}

// The desktop of the measurement: the handler as the default application of
// text files, in a home of its own; the handler's process is reaped by
// whoever started it (gio open or the measured process).
bool prepareDesktop(const QTemporaryDir &home, QString *document)
{
    const QDir dir(home.path());
    if (!dir.mkpath(QStringLiteral("data/applications")) || !dir.mkpath(QStringLiteral("config")))
        return false;
    auto write = [&](const QString &name, const QByteArray &text) {
        QFile file(dir.filePath(name));
        return file.open(QIODevice::WriteOnly) && file.write(text) == text.size();
    };
    const QByteArray handler =
        QFile::encodeName(QCoreApplication::applicationDirPath() + QStringLiteral("/bench_stamp"));
    *document = dir.filePath(QStringLiteral("notes.txt"));
    qputenv("XDG_DATA_HOME", QFile::encodeName(dir.filePath(QStringLiteral("data"))));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir.filePath(QStringLiteral("config"))));
    qputenv("LANTORA_BENCH_STAMP", QFile::encodeName(dir.filePath(QStringLiteral("stamp"))));
    return write(QStringLiteral("notes.txt"), "A document.\n") &&
           write(QStringLiteral("data/applications/bench-stamp.desktop"),
                 "[Desktop Entry]\nType=Application\nName=Stamp\nExec=" + handler +
                     " %f\nMimeType=text/plain;\n") &&
           write(QStringLiteral("config/mimeapps.list"),
                 "[Default Applications]\ntext/plain=bench-stamp.desktop\n");
}

struct Round
{
    std::vector<double> start, idle, gio;
};

std::vector<double> later(const std::vector<double> &times)
{
    return {times.begin() + 1, times.end()};
}
} // namespace

int main(int argc, char *argv[])
{
    // Only the measured process prepares as the program does: `gio open`
    // starts from the environment as the desktop gives it.
    const bool measured = argc > 1 && qstrcmp(argv[1], "--open") == 0;
    if (measured)
        prepareShellOpen();
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    if (measured)
        return openDocuments(arguments.value(2), arguments.value(3).toInt(),
                             arguments.value(4) == QLatin1String("idle"));

    const int rounds = std::max(1, arguments.value(1, QStringLiteral("9")).toInt());
    const int count = std::max(1, arguments.value(2, QStringLiteral("4")).toInt()) + 1;
    QTemporaryDir home;
    QString document;
    if (!home.isValid() || !prepareDesktop(home, &document)) {
        std::fprintf(stderr, "cannot prepare the desktop's files\n");
        return 1;
    }
    std::vector<Round> results;
    for (int round = 0; round < rounds; ++round) {
        Round r;
        const auto lantoraStart = [&] { r.start = viaLantora(document, count, "start"); };
        const auto lantoraIdle = [&] { r.idle = viaLantora(document, count, "idle"); };
        const auto gio = [&] { r.gio = viaGio(document, count); };
        if (round % 2 == 0) {
            lantoraStart(), lantoraIdle(), gio();
        } else {
            gio(), lantoraIdle(), lantoraStart();
        }
        if (r.start.size() != size_t(count) || r.idle.size() != size_t(count) ||
            r.gio.size() != size_t(count)) {
            std::fprintf(stderr, "round %d: a document did not open\n", round + 1);
            return 1;
        }
        std::printf("round %d, ms: start first %.2f later %.2f, idle first %.2f later %.2f, "
                    "gio open first %.2f later %.2f\n",
                    round + 1, r.start[0], median(later(r.start)), r.idle[0], median(later(r.idle)),
                    r.gio[0], median(later(r.gio)));
        results.push_back(r);
    }
    std::vector<double> ms[6], ratios[4];
    for (const Round &r : results) {
        const double gioFirst = r.gio[0];
        const double gioLater = median(later(r.gio));
        ms[0].push_back(r.start[0]);
        ms[1].push_back(median(later(r.start)));
        ms[2].push_back(r.idle[0]);
        ms[3].push_back(median(later(r.idle)));
        ms[4].push_back(gioFirst);
        ms[5].push_back(gioLater);
        ratios[0].push_back(r.start[0] / gioFirst);
        ratios[1].push_back(median(later(r.start)) / gioLater);
        ratios[2].push_back(r.idle[0] / gioFirst);
        ratios[3].push_back(median(later(r.idle)) / gioLater);
    }
    std::printf("\n%d rounds, %d later documents a process (min/median/max):\n", rounds, count - 1);
    std::printf("  gio open, ms:                      first %s, later %s\n",
                spread(ms[4]).constData(), spread(ms[5]).constData());
    std::printf("  Lantora --start, ms:               first %s, later %s\n",
                spread(ms[0]).constData(), spread(ms[1]).constData());
    std::printf("  Lantora after idling, ms:          first %s, later %s\n",
                spread(ms[2]).constData(), spread(ms[3]).constData());
    std::printf("  --start / gio open:                first %s, later %s\n",
                spread(ratios[0]).constData(), spread(ratios[1]).constData());
    std::printf("  after idling / gio open:           first %s, later %s\n",
                spread(ratios[2]).constData(), spread(ratios[3]).constData());
    std::printf("goal: <= 0.5x gio open, first and later documents\n");
    return 0;
}
