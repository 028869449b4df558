// The first EXECUTE of a session and a later one, for each kind of viewer (64-bit, 32-bit and
// 16-bit Windows, DOS), from the press to the viewer's first instruction, beside the same
// runner started by hand (wine, or DOSBox with PVD's arguments), cold and warm; and the
// longest gap of a 2 ms heartbeat on the window's thread during each press. Prints figures.
//
// The viewers are recording viewers that write down how they were started as the first
// thing they do: the record file's time of change is taken for their first instruction.
// "A fresh session" is a new window in a process whose Wine server for the prefix has been
// ended (the prefix itself made beforehand, as it is after the first day); "at once" presses
// as soon as the window is shown, "after 2 s" when a user has read it.
//
//   bench_first_execute    needs wine with wine32:i386, the MinGW-w64 compilers and dosbox
#include "heartbeat.h"

#include "launching/dos_box.h"
#include "main_window/main_window.h"
#include "platform/wine_drives.h"
#include "program/application_setup.h"
#include "settings/launcher_state.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <ctime>
#include <functional>

#include <sys/stat.h>

namespace {

const char recorderSource[] = R"(
#include <windows.h>
int WINAPI WinMain(HINSTANCE instance, HINSTANCE previous, LPSTR text, int show)
{
    char record[MAX_PATH + 8];
    DWORD written;
    GetModuleFileNameA(NULL, record, MAX_PATH);
    lstrcatA(record, ".txt");
    HANDLE file = CreateFileA(record, GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, 0, NULL);
    WriteFile(file, text, lstrlenA(text), &written, NULL);
    CloseHandle(file);
    return 0;
}
)";

qint64 nowNs()
{
    timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// When `file` was last written, on the same clock as nowNs(); 0 while it is not there.
qint64 writtenNs(const QString& file)
{
    struct stat status;
    if (::stat(QFile::encodeName(file).constData(), &status) != 0)
        return 0;
    return qint64(status.st_mtim.tv_sec) * 1000000000 + status.st_mtim.tv_nsec;
}

bool run(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(program, arguments);
    return process.waitForFinished(300000) && process.exitCode() == 0;
}

struct Measured
{
    double startMs = -1; // from the press to the viewer's record; -1 when none came
    double longestGapMs = 0;
};

// Runs the event loop from `press` until `record` is written (at most 2 minutes).
Measured measure(const std::function<void()>& press, const QString& record)
{
    QFile::remove(record);
    QCoreApplication::processEvents();
    Heartbeat heartbeat;
    const qint64 pressed = nowNs();
    press();
    QElapsedTimer waited;
    waited.start();
    while (writtenNs(record) == 0 && waited.elapsed() < 120000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    const qint64 written = writtenNs(record);
    return {written == 0 ? -1 : double(written - pressed) / 1e6, heartbeat.longestGapMs()};
}

void endWineServer()
{
    run(QStandardPaths::findExecutable(QStringLiteral("wineserver")), {QStringLiteral("-k")});
    run(QStandardPaths::findExecutable(QStringLiteral("wineserver")), {QStringLiteral("-w")});
}

void print(const char* kind, const char* what, const Measured& measured)
{
    std::printf("%-8s %-44s %8.0f ms to the viewer's first instruction, window's longest wait %5.1f ms\n", kind, what,
                measured.startMs, measured.longestGapMs);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char* argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    setUpProgram(application);
    const QString wine = QStandardPaths::findExecutable(QStringLiteral("wine"));
    const QString gcc64 = QStandardPaths::findExecutable(QStringLiteral("x86_64-w64-mingw32-gcc"));
    const QString gcc32 = QStandardPaths::findExecutable(QStringLiteral("i686-w64-mingw32-gcc"));
    const QString dosBox = launching::findDosBox();
    if (wine.isEmpty() || gcc64.isEmpty() || gcc32.isEmpty() || dosBox.isEmpty()) {
        std::puts("bench_first_execute: needs wine, x86_64- and i686-w64-mingw32-gcc and dosbox; nothing measured");
        return 0;
    }
    QTemporaryDir scratch;
    const QString root = scratch.path();
    const auto path = [&](const QString& relative) { return root + QLatin1Char('/') + relative; };
    qputenv("HOME", QFile::encodeName(path(QStringLiteral("home"))));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(path(QStringLiteral("config"))));
    qputenv("WINEPREFIX", QFile::encodeName(path(QStringLiteral("prefix"))));
    qputenv("WINEDEBUG", "-all");
    qputenv("WINEDLLOVERRIDES", "mscoree,mshtml=;winemenubuilder.exe=d");
    qputenv("DISPLAY", "");
    qputenv("SDL_VIDEODRIVER", "dummy");
    qputenv("SDL_AUDIODRIVER", "dummy");
    const QString dolvu = path(QStringLiteral("prefix/drive_c/DOLVU"));
    for (const QString& folder : {path(QStringLiteral("home")), path(QStringLiteral("config/pvd")), dolvu})
        QDir().mkpath(folder);
    {
        QFile source(path(QStringLiteral("recorder.c")));
        if (!source.open(QIODevice::WriteOnly) || source.write(recorderSource) < 0)
            return 1;
    }
    // The prefix, as Wine makes it at a first start.
    if (!run(wine, {QStringLiteral("wineboot"), QStringLiteral("-i")})
        || !run(gcc64, {QStringLiteral("-mwindows"), QStringLiteral("-o"), dolvu + QStringLiteral("/V64.EXE"),
                        path(QStringLiteral("recorder.c"))})
        || !run(gcc32, {QStringLiteral("-mwindows"), QStringLiteral("-o"), dolvu + QStringLiteral("/V32.EXE"),
                        path(QStringLiteral("recorder.c"))})
        || !QFile::copy(QStringLiteral(WIN16_VIEWER), dolvu + QStringLiteral("/VIEW16.EXE"))
        || !QFile::copy(QStringLiteral(DOS_VIEWER), dolvu + QStringLiteral("/DOSVIEW.EXE")))
        return 1;
    QDir::setCurrent(dolvu);

    struct Kind
    {
        const char* name;
        QString viewer; // the settings file's PATH
        QString record;
    };
    const Kind kinds[] = {
        {"64-bit", QStringLiteral("C:\\DOLVU\\V64.EXE"), dolvu + QStringLiteral("/V64.EXE.txt")},
        {"32-bit", QStringLiteral("C:\\DOLVU\\V32.EXE"), dolvu + QStringLiteral("/V32.EXE.txt")},
        {"16-bit", QStringLiteral("C:\\DOLVU\\VIEW16.EXE"), dolvu + QStringLiteral("/VIEW16.TXT")},
        {"DOS", QStringLiteral("C:\\DOLVU\\DOSVIEW.EXE"), dolvu + QStringLiteral("/DOSVIEW.TXT")},
    };
    // A message box would stop the measure: it is printed and closed.
    QTimer messages;
    QObject::connect(&messages, &QTimer::timeout, &messages, [] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            std::printf("message: %s\n", qPrintable(box->text()));
            box->close();
        }
    });
    messages.start(100);
    const QString prefix = path(QStringLiteral("prefix"));
    for (const Kind& kind : kinds) {
        const bool dos = QByteArray(kind.name) == "DOS";
        const QString linuxViewer = dolvu + QLatin1Char('/') + kind.viewer.mid(9);
        // By hand: the runner alone, cold and warm.
        const auto byHand = [&] {
            if (dos) {
                launching::DriveFolders drives;
                for (const platform::WineDrive& drive : platform::wineDrives(QFile::encodeName(prefix)))
                    drives.emplace(drive.name.at(0).toLatin1(), drive.folder);
                const launching::DosBoxRun run = launching::dosBoxRun(QFile::encodeName(linuxViewer), {}, drives);
                if (!run.refusal.isEmpty()) {
                    std::printf("DOS viewer refused: %s\n", qPrintable(run.refusal));
                    return;
                }
                QStringList arguments;
                for (const QByteArray& argument : run.arguments)
                    arguments << QFile::decodeName(argument);
                QProcess::startDetached(dosBox, arguments);
            } else {
                QProcess::startDetached(wine, {kind.viewer});
            }
        };
        endWineServer();
        print(kind.name, "by hand, cold", measure(byHand, kind.record));
        print(kind.name, "by hand, warm", measure(byHand, kind.record));

        for (const int waitMs : {0, 2000}) {
            endWineServer();
            QFile settings(path(QStringLiteral("config/pvd/PVD.INI")));
            if (!settings.open(QIODevice::WriteOnly)
                || settings.write("[DOLVU]\r\nPATH=" + kind.viewer.toUtf8() + "\r\n") < 0)
                return 1;
            settings.close();
            MainWindow window;
            window.show();
            auto* execute = window.findChild<QPushButton*>(QStringLiteral("Command1"));
            // Shown: painted once, and the catalogue loaded after that first paint.
            QElapsedTimer shown;
            shown.start();
            while (launcherState().ViewerPath != kind.viewer && shown.elapsed() < 10000)
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
            shown.restart();
            while (shown.elapsed() < waitMs)
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
            print(kind.name,
                  waitMs == 0 ? "PVD, first EXECUTE, pressed at once" : "PVD, first EXECUTE, pressed after 2 s",
                  measure([&] { execute->click(); }, kind.record));
            print(kind.name, "PVD, second EXECUTE", measure([&] { execute->click(); }, kind.record));
        }
    }
    endWineServer();
    return 0;
}
