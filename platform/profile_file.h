#pragma once

#include "platform/write_status.h"

#include <QString>

namespace platform {

// The profile file service: one value of a settings file per call. A bare file name
// lives in settingsDirectory() and matches without regard to case (resolveSettingsFile).
// The format is that of ProfileDocument.

// Returns the value of `key` in `section`, or `defaultValue` when the file, the section
// or the key is absent; either is cut to at most bufferSize - 1 bytes of the file's
// encoding at a character boundary. A file that cannot be read counts as absent.
// Reading keeps the parsed file and parses it again only when it has changed on disk.
QString readProfileString(const QString& section, const QString& key, const QString& defaultValue, qsizetype bufferSize,
                          const QString& fileName);

// While one of these is alive, reads take each file as it was at its first read in the
// scope, without asking the disk again: a series of reads that belong together (the
// whole catalogue at start-up) then costs one look at the disk, not one per value.
// Scopes nest; writes are not affected.
class ProfileSnapshot final
{
public:
    ProfileSnapshot();
    ~ProfileSnapshot();
    Q_DISABLE_COPY_MOVE(ProfileSnapshot)
};

// Sets `key` in `section` to `value`, creating the folder, the file, the section and the
// key where they are missing and leaving every other byte of the file unchanged.
// The change is durable when this returns ok(): the new file is written beside the old
// one, flushed to disk and renamed over it, under a lock that other writers honour, from
// the file as it is on disk at that moment. Returns false, with the file exactly as it
// was, and the cause, when the folder cannot be made, the file cannot be read or is read-only (no write
// permission bit, whoever asks), the text cannot be stored (ProfileDocument::withValue)
// or the new file cannot be written completely.
WriteStatus writeProfileString(const QString& section, const QString& key, const QString& value,
                               const QString& fileName);

} // namespace platform
