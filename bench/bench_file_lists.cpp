// Filling the lists from large folders: for 1,000 to 1,000,000 entries, the time from
// setting the path until the list is complete, the longest pause of a 2 ms heartbeat timer
// on the window's thread meanwhile (the freeze a user would feel), and the memory the filled
// list holds, each printed with its target. Three kinds of folder:
//   programs    the viewer dialog's file list ("*.EXE" and executables) over plain files,
//               one in ten named like a program, one in ten executable without such a name
//   half match  the registration dialog's file list ("*.cnf;*.lzh"), half the files matching
//   subfolders  a directory list over subfolders
// The floor is a plain read of the same folder's names on one thread (opendir/readdir).
// Below 1,000,000 entries each figure is the median of several fills and reads (the longest
// gap the largest of them), for a single one of a few milliseconds varies by half on a busy
// machine.
// Folders are made in /dev/shm where there is one (a memory file system: quick to make and
// to remove, and no disk in the figures) and removed after each size.
#include "fault_injecting_system.h"
#include "heartbeat.h"

#include "folders/directory_reader.h"
#include "folders/folder_listing.h"
#include "folders/name_table.h"
#include "folders/worker_threads.h"
#include "toolkit/directory_list.h"
#include "toolkit/drive_list.h"
#include "toolkit/file_list.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <malloc.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

enum class Kind { Programs, HalfMatch, Subfolders };

const char* kindName(Kind kind)
{
    switch (kind) {
    case Kind::Programs:
        return "programs";
    case Kind::HalfMatch:
        return "half match";
    case Kind::Subfolders:
        return "subfolders";
    }
    return "";
}

bool makeEntries(const QString& folder, Kind kind, int count)
{
    static const char* const dataSuffixes[] = {".lzh", ".txt", ".CNF", ".bak", ".LZH", ".doc", ".cnf", ".ini"};
    const QByteArray base = QFile::encodeName(folder) + '/';
    for (int i = 0; i < count; ++i) {
        if (kind == Kind::Subfolders) {
            if (::mkdir((base + "Folder" + QByteArray::number(i)).constData(), 0755) != 0)
                return false;
            continue;
        }
        QByteArray name;
        mode_t mode = 0644;
        if (kind == Kind::Programs) {
            name = base + "file" + QByteArray::number(i) + (i % 10 == 0 ? ".EXE" : ".dat");
            if (i % 10 == 5)
                mode = 0755;
        } else {
            name = base + "set" + QByteArray::number(i) + dataSuffixes[i % 8];
        }
        const int fd = ::open(name.constData(), O_CREAT | O_WRONLY | O_CLOEXEC, mode);
        if (fd < 0)
            return false;
        ::close(fd);
    }
    return true;
}

volatile long benchmarkSink = 0;

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

double plainReadMs(const QString& folder)
{
    QElapsedTimer timer;
    timer.start();
    DIR* dir = ::opendir(QFile::encodeName(folder).constData());
    long names = 0;
    while (dirent* entry = ::readdir(dir))
        names += entry->d_name[0] != '\0';
    ::closedir(dir);
    benchmarkSink = names;
    return double(timer.nsecsElapsed()) / 1e6;
}

double residentMb(bool trimmed = true)
{
    if (trimmed)
        malloc_trim(0); // what the list holds, not what the allocator keeps for later
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toDouble() * double(::sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0) : 0;
}

struct Fill
{
    double completeMs = 0;
    double longestGapMs = 0;
    int rows = 0;
};

// Sets the list's path and runs the event loop until it is filled, a heartbeat of 2 ms
// measuring the pauses.
template <typename List>
Fill fill(List& list, const QString& folder)
{
    Heartbeat heartbeat;
    QEventLoop loop;
    // Let the heartbeat run before the fill starts. Only the fill of this path ends the wait:
    // a list watching a busy folder such as /tmp may read it again meanwhile.
    QTimer::singleShot(10, &list, [&] {
        heartbeat.restart();
        list.setPath(folder);
        QObject::connect(&list, &List::filled, &loop, &QEventLoop::quit);
    });
    loop.exec();
    Fill result;
    result.completeMs = heartbeat.elapsedMs();
    result.longestGapMs = heartbeat.longestGapMs();
    // A directory list's rows begin with the chain of folders down to its own.
    result.rows = list.model()->rowCount();
    if constexpr (std::is_same_v<List, toolkit::DirectoryList>)
        result.rows -= int(list.path().split(QLatin1Char('/'), Qt::SkipEmptyParts).size()) + 1;
    return result;
}

void measure(const QString& parent, Kind kind, int count)
{
    QTemporaryDir folder(parent + QStringLiteral("/pvd-bench-XXXXXX"));
    if (!folder.isValid() || !makeEntries(folder.path(), kind, count)) {
        std::printf("%-10s %9d  could not make the folder\n", kindName(kind), count);
        return;
    }
    const int repeats = count >= 1000000 ? 1 : 7;
    plainReadMs(folder.path()); // warm the caches, as for the list
    std::vector<double> floors;
    for (int i = 0; i < repeats; ++i)
        floors.push_back(plainReadMs(folder.path()));
    const double floorMs = median(floors);
    const QString elsewhere = QDir::tempPath();

    Fill result;
    double heldMb = 0;
    // The first fill measures the memory held; the others only time.
    const auto measureFills = [&](auto& list) {
        fill(list, elsewhere);
        fill(list, folder.path()); // warm-up: the first read also pays for the caches
        fill(list, elsewhere);
        const double before = residentMb();
        result = fill(list, folder.path());
        heldMb = residentMb() - before;
        std::vector<double> completes{result.completeMs};
        for (int i = 1; i < repeats; ++i) {
            fill(list, elsewhere);
            const Fill again = fill(list, folder.path());
            completes.push_back(again.completeMs);
            result.longestGapMs = std::max(result.longestGapMs, again.longestGapMs);
        }
        result.completeMs = median(completes);
    };
    if (kind == Kind::Subfolders) {
        auto list = std::make_unique<toolkit::DirectoryList>();
        list->resize(170, 80);
        list->show();
        measureFills(*list);
    } else {
        auto list = std::make_unique<toolkit::FileList>();
        list->setPattern(kind == Kind::Programs ? QStringLiteral("*.EXE") : QStringLiteral("*.cnf;*.lzh"));
        list->setExecutablesOffered(kind == Kind::Programs);
        list->resize(160, 110);
        list->show();
        measureFills(*list);
    }
    const double ratio = result.completeMs / std::max(floorMs, 0.001);
    std::printf("%-10s %9d %9d  complete %9.1f ms (floor %8.1f ms, %4.1fx, target <= 2x: %s)  "
                "longest gap %6.1f ms (target < 50 ms: %s)  held %7.1f MB (target <= 100 MB at 1M: %s)\n",
                kindName(kind), count, result.rows, result.completeMs, floorMs, ratio, ratio <= 2.0 ? "met" : "MISSED",
                result.longestGapMs, result.longestGapMs < 50 ? "met" : "MISSED", heldMb,
                heldMb <= 100.0 ? "met" : "MISSED");
    std::fflush(stdout);
}

double msSince(const QElapsedTimer& timer)
{
    return double(timer.nsecsElapsed()) / 1e6;
}

// Each piece of the folder engine that is there for speed, against its plain form, over the
// folders of `count` entries made for the fills: the name table against a QStringList
// (filled and sorted on one thread), its sort in slices on the pool against one std::sort,
// and the status calls that tell executables, in slices on the pool against one thread.
void piecesAgainstPlainForms(const QString& parent, int count)
{
    QTemporaryDir folder(parent + QStringLiteral("/pvd-bench-XXXXXX"));
    if (!folder.isValid() || !makeEntries(folder.path(), Kind::Programs, count)) {
        std::printf("pieces: could not make the folder\n");
        return;
    }
    QStringList names;
    {
        folders::DirectoryReader reader(folder.path());
        while (reader.next())
            names << reader.name();
    }
    std::vector<double> table;
    std::vector<double> list;
    std::vector<double> parallelSort;
    std::vector<double> plainSort;
    double tableMb = 0;
    double listMb = 0;
    for (int repeat = 0; repeat < 5; ++repeat) {
        for (const bool inParallel : {true, false}) {
            folders::NameTable names0;
            const double before = residentMb();
            for (const QString& name : std::as_const(names))
                names0.append(name);
            QElapsedTimer sorting;
            sorting.start();
            names0.sort(inParallel);
            (inParallel ? parallelSort : plainSort).push_back(msSince(sorting));
            if (inParallel)
                tableMb = residentMb() - before;
        }
        QElapsedTimer timer;
        timer.start();
        {
            folders::NameTable compact;
            for (const QString& name : std::as_const(names))
                compact.append(name);
            compact.sort(false);
            table.push_back(msSince(timer));
        }
        const double before = residentMb();
        timer.restart();
        QStringList copied;
        for (const QString& name : std::as_const(names))
            copied << QString(name.constData(), name.size()); // a QString of its own, as a read makes
        const QStringList sorted = folders::sortedWithoutCase(copied);
        list.push_back(msSince(timer));
        listMb = residentMb() - before;
        benchmarkSink = sorted.size();
    }
    std::printf("  %9d names  table %7.1f ms %6.1f MB  QStringList %7.1f ms %6.1f MB (%4.1fx)  "
                "sort in slices %7.1f ms  one std::sort %7.1f ms (%4.1fx)\n",
                count, median(table), tableMb, median(list), listMb, median(list) / std::max(median(table), 0.001),
                median(parallelSort), median(plainSort), median(plainSort) / std::max(median(parallelSort), 0.001));

    // Status calls of every file, as the executables' check makes them.
    const QByteArray encodedFolder = QFile::encodeName(folder.path());
    const int directory = ::open(encodedFolder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    std::vector<QByteArray> encoded;
    for (const QString& name : std::as_const(names))
        encoded.push_back(QFile::encodeName(name));
    const auto check = [&](size_t from, size_t to) {
        long executables = 0;
        for (size_t i = from; i < to; ++i) {
            struct stat status;
            executables += ::fstatat(directory, encoded[i].constData(), &status, 0) == 0 && S_ISREG(status.st_mode)
                        && folders::isExecutable(status, directory, encoded[i].constData());
        }
        benchmarkSink = executables;
    };
    std::vector<double> oneThread;
    std::vector<double> slices;
    for (int repeat = 0; repeat < 5; ++repeat) {
        QElapsedTimer timer;
        timer.start();
        check(0, encoded.size());
        oneThread.push_back(msSince(timer));
        timer.restart();
        constexpr size_t slice = 4 * folders::FolderModel::parallelStatusCalls;
        folders::forEachInParallel((encoded.size() + slice - 1) / slice,
                                   [&](size_t i) { check(i * slice, std::min(encoded.size(), (i + 1) * slice)); });
        slices.push_back(msSince(timer));
    }
    ::close(directory);
    std::printf("  %9d files  status calls in slices %7.1f ms  on one thread %7.1f ms (%4.1fx)\n", count,
                median(slices), median(oneThread), median(oneThread) / std::max(median(slices), 0.001));
}

// The memory of the process, as the system counts it (nothing trimmed by the benchmark), before
// a file list shows a folder of `count` files, while it does, and once it has left it for a
// small folder: what it gives back.
void leavingALargeFolder(const QString& parent, int count)
{
    QTemporaryDir folder(parent + QStringLiteral("/pvd-bench-XXXXXX"));
    if (!folder.isValid() || !makeEntries(folder.path(), Kind::Programs, count)) {
        std::printf("leaving a folder: could not make the folder\n");
        return;
    }
    toolkit::FileList list;
    list.setPattern(QStringLiteral("*.EXE"));
    list.setExecutablesOffered(true);
    list.resize(160, 110);
    list.show();
    fill(list, QDir::tempPath());
    const double before = residentMb(false);
    fill(list, folder.path());
    const double showing = residentMb(false);
    fill(list, QDir::tempPath());
    QEventLoop settling; // the list lets go of the rest from its event loop
    QTimer::singleShot(500, &settling, &QEventLoop::quit);
    settling.exec();
    const double after = residentMb(false);
    std::printf("Leaving a folder of %d files: resident %.1f MB before, %.1f MB while shown, %.1f MB after "
                "(target: back within 5 MB of before: %s)\n",
                count, before, showing, after, after - before <= 5 ? "met" : "MISSED");
}

// The longest gap of a 2 ms heartbeat on the window's thread while the user picks a drive
// whose volume does not answer (a share whose server is gone), from the pick until the list
// has gone back to the drive chosen before.
void pickingASilentDrive()
{
    QTemporaryDir folder; // not under /dev/shm: no drive is listed under /dev
    const QString share = folder.path() + QStringLiteral("/share");
    if (!folder.isValid() || !QDir().mkpath(share)) {
        std::printf("silent drive: could not make the folder\n");
        return;
    }
    test::FaultInjectingSystem system;
    system.setMountTable("server:/export " + QFile::encodeName(share) + " nfs4 rw 0 0\n");
    system.holdFolder(QFile::encodeName(share), {});
    toolkit::DriveList list;
    list.show();
    Heartbeat heartbeat;
    QEventLoop loop;
    bool picked = false;
    QTimer::singleShot(10, &list, [&] {
        heartbeat.restart();
        const int index = list.findText(share);
        list.setCurrentIndex(index);
        Q_EMIT list.activated(index); // as a pick of the user's
        picked = true;
    });
    QTimer done;
    done.setInterval(1);
    QObject::connect(&done, &QTimer::timeout, &loop, [&] {
        if (picked && !list.isAsking())
            loop.quit();
    });
    done.start();
    loop.exec();
    const double gapMs = heartbeat.longestGapMs();
    std::printf("Picking a drive whose volume does not answer: back on %s after %.1f ms, longest gap %.1f ms "
                "(target < 16 ms: %s)\n",
                qPrintable(list.drive()), heartbeat.elapsedMs(), gapMs, gapMs < 16 ? "met" : "MISSED");
    system.releaseHeldFolder();
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    const QString parent =
        QFileInfo(QStringLiteral("/dev/shm")).isWritable() ? QStringLiteral("/dev/shm") : QDir::tempPath();
    // A largest size may be given, such as 100000 for a quicker run.
    const int largest = argc > 1 ? std::atoi(argv[1]) : 1000000;
    pickingASilentDrive();
    leavingALargeFolder(parent, largest); // first: in a process that has not held more yet
    std::printf("The pieces of the folder engine against their plain forms\n");
    for (int count = 10000; count <= largest; count *= 10)
        piecesAgainstPlainForms(parent, count);
    std::printf("Filling the lists (folders in %s)\n%-10s %9s %9s\n", qPrintable(parent), "folder", "entries",
                "listed");
    for (int count = 1000; count <= largest; count *= 10) {
        for (const Kind kind : {Kind::Programs, Kind::HalfMatch, Kind::Subfolders})
            measure(parent, kind, count);
    }
    return 0;
}
