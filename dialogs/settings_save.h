#pragma once

#include "platform/profile_format.h"

#include <QList>
#include <QString>

#include <functional>

namespace toolkit {
class Dialog;
}

// Writes `values` to the settings file `fileName` in one write (writeSettings) on the
// settings writer thread, `dialog` busy meanwhile: it keeps painting but takes no input, and
// a Close is put off. Back on the window's thread, a failure is shown with its cause
// (reportWriteFailure), then `then` runs, told whether the values were written, and the
// dialog takes input again. Should the dialog be gone by then, the write still happens and
// nothing is shown.
void saveSettings(toolkit::Dialog& dialog, const QList<platform::ProfileValue>& values, const QString& fileName,
                  const std::function<void(bool saved)>& then);
