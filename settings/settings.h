#pragma once

#include "platform/profile_format.h"
#include "platform/serial_worker.h"
#include "platform/write_status.h"

#include <QString>

#include <functional>

// The settings file PVD.INI, one value per call. "PVD.INI" and "pvd.ini" name the same
// file in the settings folder (platform::resolveSettingsFile).

// The value of `key` in `section`: at most 255 bytes, and empty text when the file, the
// section, the key or the value is missing. Reading never reports a failure.
QString ReadSetting(QString section, QString key, QString fileName);

// Stores `value` under `key` in `section`, creating what is missing. A failure is not
// returned: it is reported to the user at once with the message below and its cause, through the
// reporter installed with setWriteFailureReporter, and the file keeps its old contents.
void WriteSetting(QString section, QString key, QString value, QString fileName);

// Stores several values in the one file `fileName` at once: all of them, or, on a failure,
// none (platform::writeProfileStrings). A failure is reported once, as WriteSetting reports it.
void WriteSettings(const QList<platform::ProfileValue>& values, QString fileName);

// WriteSettings without the report: returns what happened, for a caller that shows the
// message itself (writeFailureMessage), for example on the window's thread after a write
// made on another one. May be called from any thread; writes are made one at a time.
platform::WriteStatus writeSettingsUnreported(const QList<platform::ProfileValue>& values, QString fileName);

// The text shown when a write fails: the fixed first line.
QString writeFailureMessage();

// The whole message for a failed write: the fixed first line, then the cause in Japanese.
QString writeFailureMessage(const platform::WriteStatus& status);

// Reports a failed write as WriteSetting does, with the message and its cause, through the
// installed reporter; nothing for a write that worked. Call it on the window's thread.
void reportWriteFailure(const platform::WriteStatus& status);

// The thread that the windows' settings writes run on, one after another in the order
// given: a write may wait on a dead volume or on another program's lock, and the window's
// thread must not. Made on first use, on the window's thread, which the results come back to.
platform::SerialWorker& settingsWriteWorker();

// The message for a settings file that the last read refused and took as no file (a FIFO,
// a file over 16 MiB, one in a folder or behind a link of another user, one that cannot be
// read): the file, the cause, and that the catalogue starts empty. Empty text when the
// last read found the file good or found none.
QString settingsRefusalMessage();

// Installs what shows the failure message (a modal message box in the program); it must
// return once the user has seen it. Without one, failures are silent.
using WriteFailureReporter = std::function<void(const QString& message)>;
void setWriteFailureReporter(WriteFailureReporter reporter);
