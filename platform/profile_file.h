#pragma once

#include "platform/profile_format.h"
#include "platform/write_status.h"

#include <QList>
#include <QString>

#include <optional>

namespace platform {

// The profile file service: one value of a settings file per call. A bare file name
// lives in settingsDirectory() and matches without regard to case (resolveSettingsFile).
// The format is that of ProfileDocument. Every call reaches the disk through
// systemInterface().
//
// A settings file is taken only as what it must be: a regular file of ours of at most
// maxSettingsFileSize bytes, in a folder that is ours and that no one else may write, and,
// when it is a link (a chain of links), a link of ours. Anything else (a FIFO, a device, a
// huge file, another user's file, folder or link) is read as no file at all and is not
// written.
constexpr qint64 maxSettingsFileSize = 16 * 1024 * 1024;

// Returns the value of `key` in `section`, or `defaultValue` when the file, the section
// or the key is absent; either is cut to at most bufferSize - 1 bytes of the file's
// encoding at a character boundary. A file that cannot be read, or is refused, counts as
// absent. Outside a ProfileSnapshot each call reads and parses the file afresh and keeps
// nothing of it.
QString readProfileString(const QString& section, const QString& key, const QString& defaultValue, qsizetype bufferSize,
                          const QString& fileName);

// A settings file that reads took as no file though something has its name: a FIFO or
// another non-file (NotRegularFile), a file over maxSettingsFileSize (FileTooLarge), one in
// a folder or behind a link of another user (UnsafeOwnership), or one that cannot be read
// (Unreadable, with the system's text).
struct RefusedFile
{
    QString path;
    WriteStatus cause;
};

// The file that the last read of a settings file refused, and why; nothing when that read
// found the file good, or no file at all. Inside a ProfileSnapshot that is the scope's read.
// May be called from any thread.
std::optional<RefusedFile> lastRefusedFile();

// While one of these is alive, reads take each file as it was at its first read in the
// scope, without asking the disk again: a series of reads that belong together (the
// whole catalogue at start-up) then costs one read and one parse of the file, not one per
// value. The parsed files go when the outermost scope ends. Scopes nest; a write drops
// what the scopes took, so that later reads see it.
class ProfileSnapshot final
{
public:
    ProfileSnapshot();
    ~ProfileSnapshot();
    Q_DISABLE_COPY_MOVE(ProfileSnapshot)
};

// Sets `key` in `section` to `value`, creating the folder, the file, the section and the
// key where they are missing and leaving every other byte of the file unchanged.
// The change is durable when this returns ok(): the new file is written beside the one it
// replaces (beside a link's target, which the link keeps pointing at), with that file's
// owner, group, mode, extended attributes and ACL, never with more rights for anyone than
// that file gave, and synced to disk, all while it has no name (O_TMPFILE; where the file
// system has no such files, under a temporary name from the start), then named, renamed
// over the old one, and the rename synced (a folder made for it has its own name synced
// too), under a FolderLock on the settings folder, from the file as it is on disk at that
// moment. Temporary files that a writer killed half-way left are removed then.
// Returns the failure, with the file as it was, when the folder cannot be made
// (FolderNotCreated), is not safe (UnsafeOwnership), the lock cannot be had in time
// (LockUnavailable), the file is refused (NotRegularFile, FileTooLarge, UnsafeOwnership),
// cannot be read (Unreadable) or is read-only (no write permission bit for its owner,
// whoever asks, or one that the user who runs this may not write: ReadOnly), has other
// names (hard links), which a new file would leave with the old contents (HardLinked), the
// text cannot be stored (ProfileDocument::withValues), the new file cannot have one of the
// file's extended attributes (AttributeNotKept, naming it) or its group or mode
// (OwnerNotKept), or it cannot be written, synced or renamed (DiskFull for no space, a
// quota or a file-size limit, else WriteError). A failure of a system call carries the
// system's text of its error as the detail. When the new file is in place and only what
// follows fails (its close, the sync of the folder), the old contents are put back, or,
// when there was no file, the new one is removed, before WriteError is returned; a file
// that another program has put there meanwhile is left alone.
WriteStatus writeProfileString(const QString& section, const QString& key, const QString& value,
                               const QString& fileName);

// writeProfileString for several values of one file in one write: the file is read once,
// every value is set (ProfileDocument::withValues) and the file replaced once, so that
// either all of them are stored or, on a failure, none is and the file stays as it was.
// Writes and reads may be made from any thread; the writes of one process are made one at
// a time.
WriteStatus writeProfileStrings(const QList<ProfileValue>& values, const QString& fileName);

} // namespace platform
