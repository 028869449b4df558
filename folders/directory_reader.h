#pragma once

#include "folders/disk_answer.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>

#include <dirent.h>
#include <sys/stat.h>

namespace platform {
class SystemInterface;
}

namespace folders {

// Reads the names in one folder straight from the operating system, a bufferful of entries
// at a time through platform::systemInterface() (as are the status calls), and tells each
// entry's kind from what the listing already says, asking for a file's status only where the
// listing cannot tell (symbolic links, file systems without entry types). This keeps a folder
// of 100,000 files to one pass without a status call per file. "." and ".." are never
// reported. The folder is closed when the reader goes.
class DirectoryReader final
{
public:
    // The bytes read from the folder at once: a few hundred entries.
    static constexpr size_t bufferSize = 32768;

    explicit DirectoryReader(const QString& directory);
    ~DirectoryReader();
    Q_DISABLE_COPY_MOVE(DirectoryReader)

    // False when the folder could not be opened (missing, not a folder, no permission).
    bool isOpen() const { return m_descriptor >= 0; }

    // Moves to the next entry; false at the end of the folder or when reading fails.
    bool next();

    // True when the folder could not be opened or an entry could not be read.
    bool failed() const { return m_failed; }

    // The current entry's name as the file system holds it, and as text.
    const char* encodedName() const { return m_entry->d_name; }
    QString name() const;

    // A name starting with "." is hidden on this platform.
    bool isHidden() const { return m_entry->d_name[0] == '.'; }

    // Whether the current entry is a symbolic link, told without following it (the listing's
    // type, or the link's own status where the listing gives none).
    bool isLink();
    // Where the current link leads: its target, made absolute from the folder; empty when it
    // cannot be read. Asks only the folder's own volume.
    QByteArray linkTarget() const;

    // The kind of the current entry; a symbolic link counts as what it points to, and a
    // link that leads nowhere is neither. Following a link may wait on the volume it leads to.
    bool isDirectory();
    bool isRegularFile();

    // A regular file that this process may execute (for root: one with an execute bit).
    bool isExecutableFile();

    // The open folder's descriptor, for status calls relative to it (-1 when not open).
    int descriptor() const { return m_descriptor; }

private:
    unsigned char type();
    // Reads the next bufferful; false at the end of the folder or on failure.
    bool fill();

    platform::SystemInterface& m_system;
    QByteArray m_directory;
    int m_descriptor = -1;
    std::unique_ptr<std::uint64_t[]> m_buffer; // 8-byte aligned, as the records are
    size_t m_filled = 0;
    size_t m_offset = 0;
    const struct dirent64* m_entry = nullptr;
    unsigned char m_type = DT_UNKNOWN;
    bool m_typeKnown = false;
    bool m_failed = false;
};

// Whether this process may execute the regular file `name` in the open folder `directory`
// whose status is `status`. The mode decides where it can (no execute bit at all, a file of
// our own, root); the system is asked only otherwise (another owner's file: groups and
// access control lists decide), through platform::systemInterface().
bool isExecutable(const struct stat& status, int directory, const char* name);

// True when `directory` can be opened and its first entry read: what a volume without a
// readable medium or a folder without read permission fails.
bool isReadableDirectory(const QString& directory);

// Asks on a disk thread which folder of the clean absolute `path` exists: `path` itself when
// it is a folder, else its nearest parent that is, "/" at the last.
DiskAnswer<QString> askExistingFolder(const QString& path);

} // namespace folders
