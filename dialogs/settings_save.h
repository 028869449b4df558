#pragma once

#include "platform/file_lock.h"
#include "platform/profile_format.h"

#include <QList>
#include <QString>

#include <chrono>
#include <functional>

namespace toolkit {
class Dialog;
}

// How long a write may take before its dialog tells the user it is stuck: past the bound of
// the wait for another program's lock, so only a disk that does not answer gets there.
constexpr std::chrono::milliseconds stuckWriteNotice{platform::FolderLock::defaultTimeoutMs + 1000};

// The message for a write that has not ended after stuckWriteNotice.
QString stuckWriteMessage();

// Writes `values` to the settings file `fileName` in one write (writeSettingsUnreported) on the
// settings writer thread, `dialog` busy meanwhile: it keeps painting but takes no input, and
// a Close is put off. Back on the window's thread, a failure is shown with its cause
// (reportWriteFailure), then `then` runs, told whether the values were written, and the
// dialog takes input again. Should the dialog be gone by then, the write still happens and
// nothing is shown. A write not done after stuckWriteNotice is said to be stuck, and the
// dialog takes input again (a Close put off closes it): the write goes on, and completes
// whole if it ever does, or leaves the old file.
void saveSettings(toolkit::Dialog& dialog, const QList<platform::ProfileValue>& values, const QString& fileName,
                  const std::function<void(bool saved)>& then);
