/*
 * Sets up the toolkit, then installs the message box without which failed settings writes would
 * stay silent.
 */
#include "program/application_setup.h"

#include "settings/settings.h"
#include "toolkit/application.h"
#include "toolkit/message_box.h"

void setUpProgram(QApplication& application)
{
    toolkit::setUpApplication(application);
    setWriteFailureReporter([](const QString& message) { toolkit::messageBox(message, toolkit::exclamationMessage); });
}
