// Listing large folders: a file list over 100,000 files and a directory list over 100,000
// subfolders, hidden and shown, as a user reaches them by opening the folder.
#include "toolkit/directory_list.h"
#include "toolkit/file_list.h"

#include <QApplication>
#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int entryCount = 100000;

// 100,000 files: one in ten named like a program ("*.EXE", any case), one in ten
// executable without such a name, the rest data files.
QString filesFolder()
{
    static QTemporaryDir folder;
    static const bool made = [] {
        for (int i = 0; i < entryCount; ++i) {
            const char* suffix = i % 10 == 0 ? (i % 20 == 0 ? ".EXE" : ".exe") : ".dat";
            const QByteArray name = QFile::encodeName(folder.path()) + "/file" + QByteArray::number(i) + suffix;
            const int fd = ::open(name.constData(), O_CREAT | O_WRONLY, i % 10 == 5 ? 0755 : 0644);
            if (fd < 0)
                return false;
            ::close(fd);
        }
        return true;
    }();
    if (!made)
        std::fputs("could not make the folder of files\n", stderr);
    return folder.path();
}

// 100,000 files of which 50,000 are data files, "*.cnf" and "*.lzh" in either case, as
// the registration dialog's file list offers them.
QString dataFilesFolder()
{
    static QTemporaryDir folder;
    static const bool made = [] {
        static const char* const suffixes[] = {".lzh", ".txt", ".CNF", ".bak", ".LZH", ".doc", ".cnf", ".ini"};
        for (int i = 0; i < entryCount; ++i) {
            const QByteArray name = QFile::encodeName(folder.path()) + "/set" + QByteArray::number(i) + suffixes[i % 8];
            const int fd = ::open(name.constData(), O_CREAT | O_WRONLY, 0644);
            if (fd < 0)
                return false;
            ::close(fd);
        }
        return true;
    }();
    if (!made)
        std::fputs("could not make the folder of data files\n", stderr);
    return folder.path();
}

QString foldersFolder()
{
    static QTemporaryDir folder;
    static const bool made = [] {
        for (int i = 0; i < entryCount; ++i) {
            const QByteArray name = QFile::encodeName(folder.path()) + "/Folder" + QByteArray::number(i);
            if (::mkdir(name.constData(), 0755) != 0)
                return false;
        }
        return true;
    }();
    if (!made)
        std::fputs("could not make the folder of folders\n", stderr);
    return folder.path();
}

void fileList(benchmark::State& state, const QString& folder, const QString& pattern, bool executables, bool shown)
{
    toolkit::FileList list;
    list.setPattern(pattern);
    list.setExecutablesOffered(executables);
    if (shown) {
        list.resize(160, 110);
        list.show();
    }
    for (auto _ : state) {
        list.setPath(folder);
        benchmark::DoNotOptimize(list.listCount());
        if (shown)
            QApplication::processEvents(); // the repaint the user waits for
    }
    state.counters["listed"] = list.listCount();
}

void BM_FileListPrograms(benchmark::State& state)
{
    fileList(state, filesFolder(), QStringLiteral("*.EXE"), true, false);
}

void BM_FileListEverything(benchmark::State& state)
{
    fileList(state, filesFolder(), QStringLiteral("*"), false, false);
}

void BM_FileListEverythingShown(benchmark::State& state)
{
    fileList(state, filesFolder(), QStringLiteral("*"), false, true);
}

void BM_FileListDataFilesShown(benchmark::State& state)
{
    fileList(state, dataFilesFolder(), QStringLiteral("*.cnf;*.lzh"), false, true);
    state.SetLabel("50,000 of 100,000 match; from setting the path to the list drawn; target: under 300 ms");
}

void BM_DirectoryListShown(benchmark::State& state)
{
    const QString folder = foldersFolder();
    toolkit::DirectoryList list;
    list.resize(170, 80);
    list.show();
    for (auto _ : state) {
        list.setPath(QStringLiteral("/."));
        list.setPath(folder);
        QApplication::processEvents();
    }
    state.counters["listed"] = double(list.subdirectories().size());
}

} // namespace

BENCHMARK(BM_FileListPrograms)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FileListEverything)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FileListEverythingShown)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FileListDataFilesShown)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DirectoryListShown)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
