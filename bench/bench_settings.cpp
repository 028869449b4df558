// The load of the whole catalogue at start-up (2021 reads) from a full settings file of
// about 500 KB: in a freshly started process, as every start of the program makes it, and
// repeated in one process with the file fresh on disk each time. Then the same load and a
// SAVE from files of 0.5 and 5 MB whose lines end in LF, in CR alone, or in all three ways.
// Last, each piece of the read path that is there for speed beside its plain form: the
// load's one snapshot of the file, and the table of what code page 932 holds.
//
// Usage: bench_settings [Google Benchmark options]
//        bench_settings --load-once | --read-and-decode-once
//            the child of the fresh-process cases: loads once, or reads and decodes the
//            file once, and prints the microseconds it took
#include "full_catalogue.h"

#include "platform/text_codec.h"
#include "settings/launcher_state.h"
#include "settings/settings.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

class SettingsFolder
{
public:
    explicit SettingsFolder(const QByteArray& contents = fullCatalogue())
    {
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_root.path()));
        QDir().mkpath(m_root.path() + QStringLiteral("/pvd"));
        QFile file(path());
        file.open(QIODevice::WriteOnly);
        m_size = file.write(contents);
    }
    QString path() const { return m_root.path() + QStringLiteral("/pvd/PVD.INI"); }
    qint64 size() const { return m_size; }

    // Gives the file a new modification time, as a start of the program finds a file
    // that it has never read.
    void touch() const { utimensat(AT_FDCWD, QFile::encodeName(path()).constData(), nullptr, 0); }

private:
    QTemporaryDir m_root;
    qint64 m_size = 0;
};

// The child's part of loadInFreshProcess: what the program does before its first window
// is shown, the load timed alone.
int loadOnce(int argc, char* argv[])
{
    const QCoreApplication application(argc, argv);
    QElapsedTimer timer;
    timer.start();
    LoadLauncherState(launcherState());
    const qint64 nanoseconds = timer.nsecsElapsed();
    std::printf("%lld\n", static_cast<long long>(nanoseconds / 1000));
    return launcherState().EntryFiles[20][50].isEmpty() ? 1 : 0;
}

// The same child's reference: the file read and decoded whole by Qt, with nothing parsed,
// which no load can undercut. Where the machine is slower or busier than usual, both
// figures grow together.
int readAndDecodeOnce(int argc, char* argv[])
{
    const QCoreApplication application(argc, argv);
    QElapsedTimer timer;
    timer.start();
    QFile file(QFile::decodeName(qgetenv("XDG_CONFIG_HOME")) + QStringLiteral("/pvd/PVD.INI"));
    if (!file.open(QIODevice::ReadOnly))
        return 1;
    const QString text = QString::fromUtf8(file.readAll());
    const qint64 nanoseconds = timer.nsecsElapsed();
    std::printf("%lld\n", static_cast<long long>(nanoseconds / 1000));
    return text.isEmpty() ? 1 : 0;
}

// Starts this program with `option` again and again, each time timing what the child
// reports.
void timeInFreshProcesses(benchmark::State& state, const char* option)
{
    const SettingsFolder folder;
    const QString program = QCoreApplication::applicationFilePath();
    for (auto _ : state) {
        folder.touch();
        QProcess child;
        child.start(program, {QString::fromLatin1(option)});
        if (!child.waitForFinished(10000) || child.exitCode() != 0) {
            state.SkipWithError("the child process failed");
            break;
        }
        state.SetIterationTime(child.readAllStandardOutput().trimmed().toDouble() / 1e6);
    }
    state.counters["file_bytes"] = double(folder.size());
}

void loadInFreshProcess(benchmark::State& state)
{
    timeInFreshProcesses(state, "--load-once");
    state.SetLabel("first load in a new process; target: under one frame (16 ms), as it follows the first paint");
}
BENCHMARK(loadInFreshProcess)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(200);

void readAndDecodeInFreshProcess(benchmark::State& state)
{
    timeInFreshProcesses(state, "--read-and-decode-once");
    state.SetLabel("reference: the file read and decoded whole by Qt in a new process");
}
BENCHMARK(readAndDecodeInFreshProcess)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(200);

// Times the whole load of the file in `folder`, each round finding it changed on disk.
void timeLoads(benchmark::State& state, const SettingsFolder& folder)
{
    for (auto _ : state) {
        state.PauseTiming();
        folder.touch();
        launcherState() = LauncherState{};
        state.ResumeTiming();
        LoadLauncherState(launcherState());
        benchmark::DoNotOptimize(launcherState().EntryFiles[20][50]);
    }
    state.counters["file_bytes"] = double(folder.size());
}

void loadFullCatalogue(benchmark::State& state)
{
    timeLoads(state, SettingsFolder());
    state.counters["reads"] = 2021;
    state.SetLabel("repeated in one process; target: under one frame (16 ms) for the whole load");
}
BENCHMARK(loadFullCatalogue)->Unit(benchmark::kMillisecond)->MinTime(1.0);

// Times SAVEs as the registration dialog makes them: a section name, a comment and a data
// file in one durable write.
void timeSaves(benchmark::State& state, const SettingsFolder& folder)
{
    int round = 0;
    for (auto _ : state) {
        const QString value = QStringLiteral("value %1").arg(++round);
        WriteSettings({{QStringLiteral("SEC10"), QStringLiteral("SECNAME"), value},
                       {QStringLiteral("SEC10"), QStringLiteral("25a"), value},
                       {QStringLiteral("SEC10"), QStringLiteral("25b"), value}},
                      QStringLiteral("pvd.ini"));
    }
    state.counters["file_bytes"] = double(folder.size());
}

void saveEntryOfFullCatalogue(benchmark::State& state)
{
    timeSaves(state, SettingsFolder());
    state.SetLabel("one SAVE into the full file; target: at most 2x durableReplaceOfFullCatalogue");
}
BENCHMARK(saveEntryOfFullCatalogue)->Unit(benchmark::kMillisecond)->MinTime(1.0);

// The least any durable write of the same file costs: its bytes written to a new file,
// synced, renamed over it, and the rename synced.
void durableReplaceOfFullCatalogue(benchmark::State& state)
{
    const SettingsFolder folder;
    const QByteArray contents = fullCatalogue();
    const QByteArray path = QFile::encodeName(folder.path());
    const QByteArray temporary = path + ".new";
    const QByteArray directory = QFile::encodeName(QFileInfo(folder.path()).absolutePath());
    for (auto _ : state) {
        const int file = ::open(temporary.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        const bool written = file >= 0
                          && ::write(file, contents.constData(), size_t(contents.size())) == contents.size()
                          && ::fdatasync(file) == 0;
        if (file >= 0)
            ::close(file);
        const int parent = ::open(directory.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        const bool done =
            written && ::rename(temporary.constData(), path.constData()) == 0 && parent >= 0 && ::fsync(parent) == 0;
        if (parent >= 0)
            ::close(parent);
        if (!done) {
            state.SkipWithError("the durable replace failed");
            break;
        }
    }
    state.counters["file_bytes"] = double(contents.size());
    state.SetLabel("reference: one durable replace of the full file");
}
BENCHMARK(durableReplaceOfFullCatalogue)->Unit(benchmark::kMillisecond)->MinTime(1.0);

const char* lineEndsName(LineEnds ends)
{
    return ends == LineEnds::Lf ? "LF" : ends == LineEnds::Cr ? "CR" : "mixed";
}

// Arguments: the line ends (as LineEnds) and the file's size in KB.
QByteArray largeFile(const benchmark::State& state)
{
    return fullCatalogue(LineEnds(state.range(0)), state.range(1) * 1000);
}

void loadLargeFile(benchmark::State& state)
{
    timeLoads(state, SettingsFolder(largeFile(state)));
    state.SetLabel(std::string(lineEndsName(LineEnds(state.range(0))))
                   + " lines; target: in proportion to the size, whatever the line ends");
}

void saveIntoLargeFile(benchmark::State& state)
{
    timeSaves(state, SettingsFolder(largeFile(state)));
    state.SetLabel(std::string(lineEndsName(LineEnds(state.range(0))))
                   + " lines, one SAVE; target: in proportion to the size, whatever the line ends");
}

void largeFiles(benchmark::internal::Benchmark* benchmark)
{
    for (const LineEnds ends : {LineEnds::Lf, LineEnds::Cr, LineEnds::Mixed}) {
        for (const int kilobytes : {500, 5000})
            benchmark->Args({int(ends), kilobytes});
    }
    benchmark->ArgNames({"ends", "kB"})->Unit(benchmark::kMillisecond)->MinTime(0.5);
}
BENCHMARK(loadLargeFile)->Apply(largeFiles);
BENCHMARK(saveIntoLargeFile)->Apply(largeFiles);

// The catalogue's 2021 texts, as a load gives them.
QList<QString> catalogueTexts()
{
    const SettingsFolder folder;
    LauncherState state;
    LoadLauncherState(state);
    QList<QString> texts{state.ViewerPath};
    for (int section = 1; section <= LauncherState::sectionCount; ++section) {
        texts.append(state.SectionNames[section]);
        for (int entry = 1; entry <= LauncherState::entryCount; ++entry)
            texts << state.EntryComments[section][entry] << state.EntryFiles[section][entry];
    }
    return texts;
}

// The snapshot's plain form: each of a load's 2021 reads on its own, finding and parsing
// the file, as one read outside a snapshot does.
void readWithoutSnapshot(benchmark::State& state)
{
    const SettingsFolder folder;
    for (auto _ : state) {
        folder.touch();
        benchmark::DoNotOptimize(
            ReadSetting(QStringLiteral("SEC20"), QStringLiteral("50b"), QStringLiteral("pvd.ini")));
    }
    state.SetLabel("plain form of a load's snapshot: one read outside it; a load's 2021 reads take 2021 times this");
}
BENCHMARK(readWithoutSnapshot)->Unit(benchmark::kMillisecond);

// Counts the catalogue's texts for the read's limit with `length`.
template <typename Length>
void timeCodePageLengths(benchmark::State& state, Length length)
{
    const QList<QString> texts = catalogueTexts();
    for (auto _ : state) {
        qsizetype total = 0;
        for (const QString& text : texts)
            total += length(text);
        benchmark::DoNotOptimize(total);
    }
}

void codePageLengthOfCatalogue(benchmark::State& state)
{
    timeCodePageLengths(state, [](const QString& text) { return platform::codePageLength(text); });
    state.SetLabel("what a load counts for the read's limit, through the table of what code page 932 holds");
}
BENCHMARK(codePageLengthOfCatalogue)->Unit(benchmark::kMillisecond);

// codePageLength's plain form: each character asked of iconv.
void codePageLengthAskingIconv(benchmark::State& state)
{
    timeCodePageLengths(state, [](const QString& text) {
        qsizetype length = 0;
        for (const QChar character : text) {
            const std::optional<QByteArray> bytes =
                platform::encodeText(QStringView(&character, 1), platform::TextEncoding::ShiftJis);
            length += bytes ? bytes->size() : QString(character).toUtf8().size();
        }
        return length;
    });
    state.SetLabel("plain form: every character asked of iconv");
}
BENCHMARK(codePageLengthAskingIconv)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char* argv[])
{
    if (argc == 2 && std::strcmp(argv[1], "--load-once") == 0)
        return loadOnce(argc, argv);
    if (argc == 2 && std::strcmp(argv[1], "--read-and-decode-once") == 0)
        return readAndDecodeOnce(argc, argv);
    // The fresh-process case starts this program again and needs its path.
    const QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
