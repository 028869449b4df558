#pragma once

#include <QComboBox>
#include <QStringList>

namespace toolkit {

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
// for each mount, on a thread of its own, the caller waiting at most diskAnswerBound
// (disk_answer.h); one whose volume has not answered yet counts as a folder. Called on the
// window's thread only.
QStringList drivesInMountTable(const QByteArray& table);

// The drives mounted now, from the mount table that platform::systemInterface() gives;
// "/" alone when the table cannot be read.
QStringList mountedDrives();

// The drive among `drives` that holds the clean absolute `path`: the one whose mount
// point is `path` or its nearest parent. Every path is on "/" when nothing nearer holds it.
QString driveHolding(const QString& path, const QStringList& drives);

// A drive list: a drop-down list of the drives (see above), whose chosen drive starts as
// the one holding the program's current directory. change() is raised when the user picks
// a drive, whether or not it is the one chosen before. A drive whose root cannot be read (a volume without a
// readable medium, a folder without read permission) cannot be picked: the list beeps, goes
// back to the drive chosen before and raises nothing. The root is looked at on a thread of its
// own, the window waiting for it at most diskAnswerBound (disk_answer.h): a volume that does
// not answer in that time (a network share whose server is gone) counts as unreadable, and
// as long as it has not answered, picking it again beeps at once. The list is read anew each
// time it opens, so volumes mounted meanwhile appear.
class DriveList : public QComboBox
{
    Q_OBJECT

public:
    explicit DriveList(QWidget* parent = nullptr);

    // The chosen drive's text: its mount point, such as "/" or "/media/usb".
    QString drive() const { return currentText(); }

    // The drives listed, in their order.
    QStringList drives() const;

    void showPopup() override;

Q_SIGNALS:
    void change();

private:
    void fill(const QStringList& drives, const QString& chosen);
    void onActivated(int index);

    QString m_chosen; // what to go back to when the drive picked cannot be read
};

} // namespace toolkit
