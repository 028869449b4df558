#include "program/application_setup.h"

#include "settings/settings.h"
#include "toolkit/application.h"
#include "toolkit/message_box.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>

void setUpProgram(QApplication& application)
{
    toolkit::setUpApplication(application);
    setWriteFailureReporter([](const QString& message) { toolkit::messageBox(message, toolkit::exclamationMessage); });
}

void endProcess(int exitCode)
{
    platform::SerialWorker::endAll(std::chrono::milliseconds(500));
    std::fflush(nullptr);
    // Without the exit handlers: they would wait for the workers' threads, and destroy what
    // threads still stuck on a disk use.
    std::_Exit(exitCode);
}
