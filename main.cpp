/*
 * Refuses to start without a display, else runs the main window's event loop and ends the process
 * with its exit code.
 */
#include "main_window/main_window.h"
#include "program/application_setup.h"

#include <QApplication>

#include <cstdio>
#include <cstdlib>

int main(int argc, char* argv[])
{
    // Comes before QApplication, whose constructor aborts the process when it can open no display.
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")
        && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        std::fputs("pvd: no display to open its window on (neither DISPLAY nor WAYLAND_DISPLAY is set).\n"
                   "Run it on a desktop, or under a virtual X server: xvfb-run -a pvd\n",
                   stderr);
        return EXIT_FAILURE;
    }
    QApplication application(argc, argv);
    setUpProgram(application);
    MainWindow window;
    window.show();
    const int exitCode = application.exec();
    // Hidden by hand, as endProcess ends the process without running the window's destructor.
    window.hide();
    endProcess(exitCode);
}
