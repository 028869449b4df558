// The load of the whole catalogue at start-up (2021 reads) from a full settings file of
// about 500 KB, with the file fresh on disk as at every start of the program.
#include "settings/launcher_state.h"
#include "settings/settings.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <random>
#include <fcntl.h>
#include <sys/stat.h>

namespace {

// A value of 200 to 255 bytes, mostly Japanese, as long names and deep paths are.
QByteArray filler(std::mt19937& random, const QByteArray& head)
{
    const int length = std::uniform_int_distribution<int>(200, 255)(random);
    QByteArray value = head;
    while (value.size() + 3 <= length)
        value += QString(QChar(0x3042 + int(random() % 80))).toUtf8();
    while (value.size() < length)
        value += 'x';
    return value;
}

QByteArray fullCatalogue()
{
    std::mt19937 random(2021);
    QByteArray file = "[DOLVU]\nPATH=" + filler(random, "/opt/dolvu/") + "\n";
    for (int section = 1; section <= LauncherState::sectionCount; ++section) {
        file += "[SEC" + QByteArray::number(section) + "]\nSECNAME=" + filler(random, "") + "\n";
        for (int entry = 1; entry <= LauncherState::entryCount; ++entry) {
            file += QByteArray::number(entry) + "a=" + filler(random, "") + "\n";
            file += QByteArray::number(entry) + "b=" + filler(random, "/data/") + "\n";
        }
    }
    return file;
}

class SettingsFolder
{
public:
    SettingsFolder()
    {
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_root.path()));
        QDir().mkpath(m_root.path() + QStringLiteral("/pvd"));
        QFile file(path());
        file.open(QIODevice::WriteOnly);
        m_size = file.write(fullCatalogue());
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

void loadFullCatalogue(benchmark::State& state)
{
    const SettingsFolder folder;
    for (auto _ : state) {
        state.PauseTiming();
        folder.touch();
        launcherState() = LauncherState{};
        state.ResumeTiming();
        LoadLauncherState(launcherState());
        benchmark::DoNotOptimize(launcherState().EntryFiles[20][50]);
    }
    state.counters["file_bytes"] = double(folder.size());
    state.counters["reads"] = 2021;
    state.SetLabel("target: under 1 ms for the whole load");
}
BENCHMARK(loadFullCatalogue)->Unit(benchmark::kMillisecond)->MinTime(1.0);

void saveThreeValues(benchmark::State& state)
{
    const SettingsFolder folder;
    int round = 0;
    for (auto _ : state) {
        const QString value = QStringLiteral("value %1").arg(++round);
        WriteSetting(QStringLiteral("SEC10"), QStringLiteral("SECNAME"), value, QStringLiteral("pvd.ini"));
        WriteSetting(QStringLiteral("SEC10"), QStringLiteral("25a"), value, QStringLiteral("pvd.ini"));
        WriteSetting(QStringLiteral("SEC10"), QStringLiteral("25b"), value, QStringLiteral("pvd.ini"));
    }
    state.SetLabel("three durable writes into the full file; target: under 30 ms");
}
BENCHMARK(saveThreeValues)->Unit(benchmark::kMillisecond)->MinTime(1.0);

} // namespace

BENCHMARK_MAIN();
