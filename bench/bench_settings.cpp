// The load of the whole catalogue at start-up (2021 reads) from a full settings file of
// about 500 KB, with the file fresh on disk as at every start of the program.
#include "full_catalogue.h"

#include "settings/launcher_state.h"
#include "settings/settings.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>

namespace {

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
