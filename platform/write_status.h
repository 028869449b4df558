#pragma once

#include <QString>

#include <cstring>

namespace platform {

// Why a settings write did not happen. Every failure leaves the file exactly as it was.
enum class WriteFailure {
    None,             // the write is done and durable
    FolderNotCreated, // the settings folder is missing and cannot be made
    ReadOnly,         // we may not write the file (or its folder), or it has no write bit for its owner
    Unreadable,       // the file exists but cannot be read (permissions, an I/O error)
    NotRegularFile,   // the file is a FIFO, a device, a folder or another kind of non-file
    FileTooLarge,     // the file is larger than any settings file can sanely be
    UnsafeOwnership,  // the folder, a link or the file is another user's, or others may write the folder
    LockUnavailable,  // no lock could be taken, or another writer held it too long
    DiskFull,         // no space left on the device, or a file-size limit reached
    WriteError,       // writing, flushing, syncing or renaming the new file failed
    LineBreak,        // the value or a name holds CR, LF or NUL
    InvalidName,      // an empty name, "]" in a section name, "=" in a key name
    Unrepresentable,  // a character the file's encoding cannot hold (detail: the character)
    TooLong,          // the value would read back cut (detail: its length in bytes)
    EncodingLost,     // the rest of a Shift-JIS file would then read as UTF-8, as other text
    AttributeNotKept, // the new file cannot have an extended attribute the file has (subject: its name)
    OwnerNotKept,     // the new file cannot have the file's group or mode
    HardLinked,       // the file has other names (hard links), which a new file would leave behind
                      // (detail: how many)
};

// The outcome of a settings write: ok(), or the failure with an optional detail (the
// character that cannot be stored, the length that is too long, the system's error text)
// and, where the failure is about one thing of the file, that thing's name as the system
// names it (the extended attribute that would be lost, system.posix_acl_access for the ACL).
struct WriteStatus
{
    WriteFailure failure = WriteFailure::None;
    QString detail;
    QString subject;

    bool ok() const { return failure == WriteFailure::None; }
    static WriteStatus success() { return {}; }
    static WriteStatus failed(WriteFailure failure, QString detail = {}, QString subject = {})
    {
        return {failure, std::move(detail), std::move(subject)};
    }
};

// The system's own text for the error number `error`, in the user's language: what a
// failure carries as its detail, taken right where the call failed.
inline QString systemErrorText(int error)
{
    char buffer[256];
    return QString::fromLocal8Bit(::strerror_r(error, buffer, sizeof buffer));
}

} // namespace platform
