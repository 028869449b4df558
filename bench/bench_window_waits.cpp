// The window's thread while an operation waits on something that does not answer: the
// longest gap between two beats of a 2 ms heartbeat on that thread, from the press until the
// operation is done, for
//   (a) SAVE while another process holds the settings folder's lock for 2 s;
//   (b) EXECUTE while the folder the viewer is looked for in does not answer for 2 s (held
//       by the fault-injecting system interface of the tests).
// Target: under 16 ms (one frame) each.
//
//   bench_window_waits               runs both and prints the figures
//   bench_window_waits hold <ms>     (the lock holder) takes the lock, prints "held", waits
#include "fault_injecting_system.h"
#include "heartbeat.h"

#include "dialogs/registration_dialog.h"
#include "main_window/main_window.h"
#include "platform/file_lock.h"
#include "platform/settings_directory.h"
#include "program/application_setup.h"
#include "settings/launcher_state.h"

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
#include <cstdio>
#include <functional>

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

} // namespace

int main(int argc, char* argv[])
{
    if (argc == 3 && qstrcmp(argv[1], "hold") == 0)
        return holdLock(QByteArray(argv[2]).toInt());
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
    }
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
    return 0;
}
