// Start-up time and memory of the program against a bare Qt program that shows the same
// widgets (startup_bare.cpp). Each is started over and over, the two in turn, and timed
// from the moment its process is made to the moment it reports its main window painted
// (first_paint.h); its peak resident memory is what the kernel counted when it ended. The
// program starts with the full catalogue in its settings folder, as a user's would be.
// Runs on the desktop it is started on, or on Qt's offscreen platform when there is none.
//
// Usage: bench_startup PROGRAM BARE_PROGRAM [STARTS]
#include "full_catalogue.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

extern char** environ;

namespace {

struct Start
{
    double milliseconds = 0;
    double peakMegabytes = 0;
};

double now()
{
    timespec time{};
    clock_gettime(CLOCK_MONOTONIC, &time);
    return double(time.tv_sec) * 1e3 + double(time.tv_nsec) / 1e6;
}

// Starts `program` with its standard output on a pipe and waits for its "painted" line;
// false, with a message and what the program wrote on its error output (kept in
// `errorFile` and shown only then), when it ends without one or fails.
bool startOnce(const char* program, const QByteArray& errorFile, Start& start)
{
    int channel[2];
    if (::pipe2(channel, O_CLOEXEC) != 0) {
        std::perror("bench_startup: pipe");
        return false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, channel[1], STDOUT_FILENO);
    const int errorFlags = O_WRONLY | O_CREAT | O_TRUNC;
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errorFile.constData(), errorFlags, 0600);
    char* arguments[] = {const_cast<char*>(program), nullptr};

    const double begun = now();
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, program, &actions, nullptr, arguments, environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(channel[1]);
    if (spawned != 0) {
        std::fprintf(stderr, "bench_startup: cannot start %s\n", program);
        ::close(channel[0]);
        return false;
    }
    std::string output;
    char buffer[256];
    ssize_t got = 0;
    while (output.find("painted\n") == std::string::npos && (got = ::read(channel[0], buffer, sizeof buffer)) > 0)
        output.append(buffer, size_t(got));
    const double painted = now();
    ::close(channel[0]);

    int status = 0;
    rusage usage{};
    ::wait4(pid, &status, 0, &usage);
    if (output.find("painted\n") == std::string::npos || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        QFile errors(QFile::decodeName(errorFile));
        errors.open(QIODevice::ReadOnly);
        std::fprintf(stderr, "bench_startup: %s ended without showing its window\n%s", program,
                     errors.readAll().constData());
        return false;
    }
    start.milliseconds = painted - begun;
    start.peakMegabytes = double(usage.ru_maxrss) * 1024 / 1e6; // ru_maxrss is in KiB
    return true;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

} // namespace

int main(int argc, char* argv[])
{
    if (argc < 3) {
        std::fputs("usage: bench_startup PROGRAM BARE_PROGRAM [STARTS]\n", stderr);
        return EXIT_FAILURE;
    }
    const char* programs[] = {argv[1], argv[2]};
    const int starts = argc > 3 ? std::max(1, std::atoi(argv[3])) : 20;

    const QTemporaryDir settings;
    QDir(settings.path()).mkpath(QStringLiteral("pvd"));
    QFile catalogue(settings.path() + QStringLiteral("/pvd/PVD.INI"));
    if (!catalogue.open(QIODevice::WriteOnly) || catalogue.write(fullCatalogue()) <= 0 || !catalogue.flush()) {
        std::fputs("bench_startup: cannot write the catalogue\n", stderr);
        return EXIT_FAILURE;
    }
    catalogue.close();
    ::setenv("XDG_CONFIG_HOME", QFile::encodeName(settings.path()).constData(), 1);
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")
        && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    if (platform.isEmpty())
        platform = qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") ? "xcb" : "wayland";

    const QByteArray errorFile = QFile::encodeName(settings.path()) + "/errors.txt";

    // Two starts of each first, which fill the file system's and the font cache's caches.
    std::vector<double> milliseconds[2];
    std::vector<double> megabytes[2];
    for (int round = -2; round < starts; ++round) {
        for (int which = 0; which < 2; ++which) {
            Start start;
            if (!startOnce(programs[which], errorFile, start))
                return EXIT_FAILURE;
            if (round < 0)
                continue;
            milliseconds[which].push_back(start.milliseconds);
            megabytes[which].push_back(start.peakMegabytes);
        }
    }

    const double time[] = {median(milliseconds[0]), median(milliseconds[1])};
    const double memory[] = {median(megabytes[0]), median(megabytes[1])};
    std::printf("Start-up, process start to the main window painted (median of %d starts, platform %s):\n", starts,
                platform.constData());
    std::printf("  PVD      %8.1f ms\n  bare Qt  %8.1f ms\n", time[0], time[1]);
    std::printf("  ratio    %8.2f     target: within 1.05 x of the bare program\n", time[0] / time[1]);
    std::printf("Peak resident memory (median):\n");
    std::printf("  PVD      %8.1f MB\n  bare Qt  %8.1f MB\n", memory[0], memory[1]);
    std::printf("  more by  %8.1f MB  target: within 10 MB of the bare program\n", memory[0] - memory[1]);
    return EXIT_SUCCESS;
}
