// Whether the local mount points of this machine are folders, asked as the drive lists ask it:
// on a disk thread, for every mount point at once. Two ways of putting the answer to use:
// - the window's thread waits for it, at most windowWaitBound (10 ms), so that the first
//   listing is already right;
// - the window's thread does not wait, lists every mount point as a folder meanwhile and lists
//   the drives anew once the answer's queued call comes (the late notice).
// For each, over many questions: how long the window's thread waits, and how long a listing
// that may be wrong stands (until the notice comes). Both against one frame (16 ms).
//
// Usage: bench_mount_points [QUESTIONS]
#include "folders/disk_answer.h"
#include "platform/file_paths.h"
#include "platform/mount_table.h"
#include "platform/system_interface.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

using folders::DiskAnswer;

DiskAnswer<QList<bool>> askMountPoints(const QList<QByteArray>& paths)
{
    return DiskAnswer<QList<bool>>::ask(QFile::decodeName(paths.join('\n')), [paths] {
        QList<bool> folders;
        for (const QByteArray& path : paths)
            folders << platform::isFolder(path);
        return folders;
    });
}

void print(const char* what, std::vector<double> microseconds)
{
    std::sort(microseconds.begin(), microseconds.end());
    const auto at = [&](double share) { return microseconds[size_t(share * double(microseconds.size() - 1))]; };
    std::printf("%-58s median %7.3f ms   99th %7.3f ms   longest %7.3f ms   target: under 16 ms\n", what,
                at(0.5) / 1000, at(0.99) / 1000, microseconds.back() / 1000);
}

} // namespace

int main(int argc, char* argv[])
{
    const int questions = argc > 1 ? std::atoi(argv[1]) : 200;
    QCoreApplication application(argc, argv);
    QList<QByteArray> paths;
    for (const platform::Mount& mount : platform::parseMountTable(platform::systemInterface().mountTable()))
        paths << mount.mountPoint;
    std::printf("%lld mount points, %d questions each way\n", static_cast<long long>(paths.size()), questions);

    std::vector<double> waited;
    int answeredInTime = 0;
    for (int i = 0; i < questions; ++i) {
        QElapsedTimer clock;
        clock.start();
        const DiskAnswer<QList<bool>> answer = askMountPoints(paths);
        answeredInTime += answer.waitFor(folders::windowWaitBound) ? 1 : 0;
        waited.push_back(double(clock.nsecsElapsed()) / 1000);
    }
    print("waiting up to 10 ms: the window's thread waits", waited);
    std::printf("%-58s %d of %d\n", "  answered within the wait", answeredInTime, questions);

    std::vector<double> asking;
    std::vector<double> standing;
    for (int i = 0; i < questions; ++i) {
        QElapsedTimer clock;
        clock.start();
        DiskAnswer<QList<bool>> answer = askMountPoints(paths);
        asking.push_back(double(clock.nsecsElapsed()) / 1000);
        QEventLoop loop;
        answer.whenAnswered(&loop, [&](const QList<bool>&) {
            standing.push_back(double(clock.nsecsElapsed()) / 1000);
            loop.quit();
        });
        loop.exec();
    }
    print("no wait: the window's thread waits (asking only)", asking);
    print("no wait: a listing stands until the late notice", standing);
    return EXIT_SUCCESS;
}
