// The window's thread while an operation waits on something that does not answer: the
// longest gap between two beats of a 2 ms heartbeat on that thread, from the press until the
// operation is done, for
//   (a) SAVE while another process holds the settings folder's lock for 2 s;
//   (b) EXECUTE while the folder the viewer is looked for in does not answer for 2 s (held
//       by the fault-injecting system interface of the tests);
//   (c) start-up, from the main window's making until its catalogue is in, while the settings
//       folder does not answer for 2 s;
//   (d) EXECUTE stuck as in (b), then EXECUTE of a viewer that answers: the gap until the second
//       viewer runs, and how long after its press it runs (target: far less than the 2 s hold).
// Target: under 16 ms (one frame) each. Then the time from the end of the program (what END
// and the window's close do) until its process is gone, in a process of its own: with nothing
// under way, with a settings write stuck on a folder that does not answer, and with a start
// stuck so (target: under a second).
//
//   bench_window_waits               runs them all and prints the figures
//   bench_window_waits hold <ms>     (the lock holder) takes the lock, prints "held", waits
//   bench_window_waits end <what>    (the ending program) "nothing", "write" or "start" under
//                                    way, prints "ending" and ends
#include "fault_injecting_system.h"
#include "heartbeat.h"

#include "dialogs/registration_dialog.h"
#include "main_window/main_window.h"
#include "platform/file_lock.h"
#include "platform/settings_directory.h"
#include "program/application_setup.h"
#include "settings/launcher_state.h"
#include "settings/settings.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>

namespace {

constexpr int holdMs = 2000;

int holdLock(int milliseconds)
{
    const platform::FolderLock lock(platform::settingsDirectory());
    if (!lock.isLocked())
        return 1;
    std::puts("held");
    std::fflush(stdout);
    QThread::msleep(static_cast<unsigned long>(milliseconds));
    return 0;
}

struct Waited
{
    double longestGapMs = 0;
    double totalMs = 0;
};

// Runs `press` with a 2 ms heartbeat going, then the event loop until `done`; gives the
// longest time between two beats (the press counting as one) and the whole wait.
Waited measure(const std::function<void()>& press, const std::function<bool()>& done)
{
    QCoreApplication::processEvents(); // the window's first paint is not the operation's
    Heartbeat heartbeat;
    press();
    while (!done())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    return {heartbeat.longestGapMs(), heartbeat.elapsedMs()};
}

void print(const char* what, const Waited& waited)
{
    std::printf("%-62s longest gap %6.1f ms (target < 16 ms), done after %.0f ms\n", what, waited.longestGapMs,
                waited.totalMs);
}

bool pendingWork(const QObject* window)
{
    if (window->property("busy").toBool())
        return true;
    const QList<QObject*> children = window->findChildren<QObject*>();
    return std::any_of(children.cbegin(), children.cend(),
                       [](const QObject* child) { return child->property("pendingStarts").toInt() > 0; });
}

// The program ending with `what` under way, stuck on a held folder.
int endWith(const QByteArray& what, const QString& held)
{
    test::FaultInjectingSystem system;
    system.holdFolder(QFile::encodeName(held), {}, std::chrono::minutes(1));
    std::unique_ptr<MainWindow> window;
    if (what == "write") {
        settingsWriteWorker().run(
            qApp,
            [] {
                return writeSettingsUnreported(
                    {{QStringLiteral("SEC1"), QStringLiteral("SECNAME"), QStringLiteral("x")}}, CatalogueFileName());
            },
            [](const platform::WriteStatus&) {});
    } else if (what == "start") {
        qputenv("PATH", QFile::encodeName(held) + ":/bin:/usr/bin"); // the viewer looked for there first
        window = std::make_unique<MainWindow>();
        window->show();
        while (window->property("loading").toBool())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        window->findChild<QPushButton*>(QStringLiteral("Command1"))->click();
    }
    while (what != "nothing" && system.heldCalls() == 0)
        QThread::msleep(1);
    std::puts("ending");
    std::fflush(stdout);
    endProcess(0);
}

// Milliseconds from the ending program's "ending" until its process is gone.
double endingMs(const char* what)
{
    QProcess ending;
    ending.start(QCoreApplication::applicationFilePath(), {QStringLiteral("end"), QString::fromLatin1(what)});
    if (!ending.waitForReadyRead(20000) || ending.readLine().trimmed() != "ending")
        return -1;
    QElapsedTimer clock;
    clock.start();
    ending.waitForFinished(60000);
    return double(clock.nsecsElapsed()) / 1e6;
}

} // namespace

int main(int argc, char* argv[])
{
    if (argc == 3 && qstrcmp(argv[1], "hold") == 0)
        return holdLock(QByteArray(argv[2]).toInt());
    const bool ending = argc == 3 && qstrcmp(argv[1], "end") == 0;
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    setUpProgram(application);
    QTemporaryDir scratch;
    const auto path = [&](const char* relative) { return scratch.path() + QLatin1String(relative); };
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(path("/config")));
    QDir().mkpath(path("/config/pvd"));
    QDir().mkpath(path("/held"));
    QDir().mkpath(path("/bin"));
    QDir::setCurrent(scratch.path());
    {
        QFile settings(path("/config/pvd/PVD.INI"));
        if (!settings.open(QIODevice::WriteOnly) || settings.write("[DOLVU]\nPATH=viewer.sh\n") < 0)
            return 1;
        QFile viewer(path("/bin/viewer.sh"));
        if (!viewer.open(QIODevice::WriteOnly) || viewer.write("#!/bin/sh\nexit 0\n") < 0)
            return 1;
        viewer.setPermissions(viewer.permissions() | QFile::ExeOwner);
        // A viewer that leaves a file behind once it runs.
        QFile healthy(path("/bin/healthy.sh"));
        if (!healthy.open(QIODevice::WriteOnly)
            || healthy.write("#!/bin/sh\n: > '" + QFile::encodeName(path("/healthy.ran")) + "'\n") < 0)
            return 1;
        healthy.setPermissions(healthy.permissions() | QFile::ExeOwner);
    }
    if (ending)
        return endWith(argv[2], QByteArray(argv[2]) == "write" ? path("/config/pvd") : path("/held"));
    LoadLauncherState(launcherState());

    // (a) SAVE behind the lock of another process.
    {
        QProcess holder;
        holder.start(QCoreApplication::applicationFilePath(), {QStringLiteral("hold"), QString::number(holdMs)});
        if (!holder.waitForReadyRead(10000) || holder.readLine().trimmed() != "held")
            return 1;
        RegistrationDialog dialog;
        dialog.show();
        auto* save = dialog.findChild<QPushButton*>(QStringLiteral("Command2"));
        print("SAVE, the settings lock held 2 s by another process:",
              measure([&] { save->click(); }, [&] { return !pendingWork(&dialog); }));
        holder.waitForFinished();
    }

    // (b) EXECUTE, the folder the viewer is looked for in not answering.
    {
        test::FaultInjectingSystem system;
        qputenv("PATH", QFile::encodeName(path("/held:") + path("/bin") + QStringLiteral(":/bin:/usr/bin")));
        MainWindow window;
        window.show();
        auto* execute = window.findChild<QPushButton*>(QStringLiteral("Command1"));
        system.holdFolder(QFile::encodeName(path("/held")), {});
        QTimer::singleShot(holdMs, &window, [&] { system.releaseHeldFolder(); });
        print("EXECUTE, the viewer's folder not answering for 2 s:",
              measure([&] { execute->click(); }, [&] { return !pendingWork(&window); }));
    }

    // (c) Start-up, the settings folder not answering.
    {
        test::FaultInjectingSystem system;
        system.holdFolder(QFile::encodeName(path("/config/pvd")), {});
        QTimer::singleShot(holdMs, qApp, [&] { system.releaseHeldFolder(); });
        std::unique_ptr<MainWindow> window;
        print("start-up, the settings folder not answering for 2 s:",
              measure(
                  [&] {
                      window = std::make_unique<MainWindow>();
                      window->show();
                  },
                  [&] { return !window->property("loading").toBool(); }));
    }

    // (d) EXECUTE stuck on the viewer's folder, then EXECUTE of another viewer, which answers.
    {
        test::FaultInjectingSystem system;
        MainWindow window;
        window.show();
        while (window.property("loading").toBool())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        auto* execute = window.findChild<QPushButton*>(QStringLiteral("Command1"));
        system.holdFolder(QFile::encodeName(path("/held")), {});
        QTimer::singleShot(holdMs, &window, [&] { system.releaseHeldFolder(); });
        QElapsedTimer sincePress;
        const Waited waited = measure(
            [&] {
                launcherState().ViewerPath = QStringLiteral("viewer.sh");
                execute->click();
                launcherState().ViewerPath = path("/bin/healthy.sh");
                sincePress.start();
                execute->click();
            },
            [&] { return QFile::exists(path("/healthy.ran")); });
        const double healthyMs = double(sincePress.nsecsElapsed()) / 1e6;
        print("EXECUTE stuck 2 s, then EXECUTE of a viewer that answers:", waited);
        std::printf("%-62s %6.1f ms after its press (the hold lasts %d ms)\n", "  the viewer that answers runs",
                    healthyMs, holdMs);
        while (pendingWork(&window))
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    }

    for (const char* what : {"nothing", "write", "start"})
        std::printf("the end until the process is gone, %-40s %7.1f ms (target < 1000 ms)\n",
                    what == QByteArrayView("nothing") ? "nothing under way:"
                    : what == QByteArrayView("write") ? "a write stuck:"
                                                      : "a start stuck:",
                    endingMs(what));
    return 0;
}
