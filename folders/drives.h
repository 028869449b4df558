#pragma once

#include "folders/disk_answer.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>

#include <optional>

namespace folders {

// Drives on this platform are the mounted volumes that hold real files, each named by its
// mount point: "/" always comes first, then volumes such as those under /media, /run/media
// and /mnt, sorted without regard to case. Left out are pseudo file systems (proc, sysfs,
// cgroup, devtmpfs, tmpfs and their kind, which hold no files of the user's that "/" does
// not lead to anyway), whatever is mounted under /proc, /sys, /dev, /run (but for
// /run/media), /var/run, /var/lock and /snap, and mount points that are not folders (files
// bound into place). A drive text is a clean absolute path without a trailing "/" but for
// the root, and is what DirectoryList::setPath takes to mean "that drive's directory".

// The drives that the text of a mount table names (one mount per line: device, mount
// point with "\040"-style escapes, type, options...). Mount points of local volumes must
// exist as folders; those of network volumes are not looked at, so that a server that does
// not answer cannot hold up the caller. Whether a local mount point is a folder is asked once
// for each mount, on a thread of its own, the caller waiting at most windowWaitBound
// (disk_answer.h); one whose volume has not answered yet counts as a folder, and
// MountPointNotices::answered() is raised when the answer comes. Called on the window's thread
// only.
QStringList drivesInMountTable(const QByteArray& table);

// Tells the window's thread of mount-point answers that came after the window stopped waiting
// for them: the drives drivesInMountTable() and mountedDrives() give may differ from then on.
class MountPointNotices final : public QObject
{
    Q_OBJECT

public:
    // The one object, made on first use on the window's thread and kept while the program runs.
    static MountPointNotices& instance();

    // True from a question about mount points that the window stopped waiting for until the
    // drives are made anew with its answer.
    bool waiting() const;

Q_SIGNALS:
    void answered();

private:
    MountPointNotices() = default;
};

// The drives mounted now, from the mount table that platform::systemInterface() gives;
// "/" alone when the table cannot be read.
QStringList mountedDrives();

// The drive among `drives` that holds the clean absolute `path`: the one whose mount
// point is `path` or its nearest parent. Every path is on "/" when nothing nearer holds it.
QString driveHolding(const QString& path, const QStringList& drives);

// Asks whether `drive`'s root can be read (a volume without a readable medium, a folder
// without read permission cannot), on a disk thread. While the question asked last about the
// drive is still out (its volume has not answered), nothing is asked again and nullopt says
// so: the drive is to be taken as unreadable now. Called on the window's thread only.
std::optional<DiskAnswer<bool>> askRootReadable(const QString& drive);

} // namespace folders
