#pragma once

#include "folders/disk_answer.h"
#include "platform/wine_drives.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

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
// for each mount, on a thread of its own, the caller never waiting for it; one whose answer
// has not come yet counts as a folder, and MountPointNotices::answered() is raised when the
// answer comes. Called on the window's thread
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

// The Wine prefix's drives (platform::wineDrives), each answered on its own: the drive links
// are asked for on a disk thread of the prefix, then whether each leads to a folder on one of
// the folder its link names, so that a drive on a volume that does not answer holds up only
// its own answer, and the others are listed. Used on the window's thread only.
class WineDriveAnswers final : public QObject
{
    Q_OBJECT

public:
    explicit WineDriveAnswers(QObject* parent = nullptr) : QObject(parent) {}
    ~WineDriveAnswers() override;
    Q_DISABLE_COPY_MOVE(WineDriveAnswers)

    // Asks for the drives of `prefix` anew, unless an answer is still out: a volume that
    // does not answer would pile questions up behind it.
    void ask(const QByteArray& prefix);
    // True from ask() until the links and every drive have answered.
    bool isAsking() const;
    // The drives known to lead to folders, in letter order; a letter still unanswered counts
    // as it did before, shown if it was, with the folder its link leads to now.
    std::vector<platform::WineDrive> known() const;

Q_SIGNALS:
    // A drive's answer came, or the links': known() may have changed; `complete` once every
    // answer asked for is in.
    void answered(bool complete);

private:
    struct Drive
    {
        platform::WineDrive link;
        bool leadsToFolder = false;
        DiskAnswer<bool> out; // until the answer comes
    };
    void askEach(const std::vector<platform::WineDrive>& links);

    DiskAnswer<std::vector<platform::WineDrive>> m_links;
    std::vector<Drive> m_drives;
};

} // namespace folders
