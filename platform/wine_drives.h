#pragma once

#include <QByteArray>
#include <QString>

#include <vector>

namespace platform {

// The Wine prefix, the folder in which Wine keeps a Windows system: its drives are the
// links of its dosdevices/ folder ("c:" -> "../drive_c", "z:" -> "/"). These calls map
// paths between the Windows form a Windows program uses and the Linux form, as Wine
// itself does, by reading that folder; Wine is never started for it. Paths are bytes in
// the file system's encoding (QFile::encodeName), so that any file name comes through.

// The prefix folder: $WINEPREFIX when set and not empty, else .wine in the home folder
// (homeFolder()). Given as it stands: Wine refuses a relative one, and so must its callers.
QByteArray winePrefix();

// Whether `path` is in Windows form: a drive letter, a colon and then a backslash, a
// slash or nothing ("C:\DOLVU\DOLVU.EXE", "c:/data", "D:"), or a network path
// beginning with two backslashes ("\\server\share\file").
bool isWindowsPath(const QString& path);

// What became of a Windows-form path on the way to its Linux form.
struct LinuxPath
{
    enum Outcome {
        Found,         // every component is there
        FileMissing,   // every folder is there, the last component is not
        FolderMissing, // a folder on the way is missing or is not a folder
        NoDrive,       // the drive (or the network share) has no link in the prefix
    };
    Outcome outcome = NoDrive;
    // The Linux path: the drive link's target followed by the components found, each in
    // the letter case it has on disk, then any missing ones as the Windows path gives them.
    // Empty for NoDrive.
    QByteArray path;
};

// The Linux form of the Windows-form path `windowsPath` in the prefix `prefix`. The drive
// letter names the link dosdevices/<letter>: (either case), a network path the folder
// dosdevices/unc/<server>/<share>; every further component, separated by backslashes or
// slashes, is matched without regard to letter case, as Windows does: a name that is
// there exactly is taken, else the first of the folder's names (in byte order) that
// differs only in case. "." and ".." are taken as Windows takes them, never above the
// drive. A prefix without a dosdevices/ folder has the links Wine gives a new prefix,
// c: to drive_c and z: to the root folder. A relative link counts from dosdevices/.
LinuxPath linuxPathOf(const QString& windowsPath, const QByteArray& prefix);

// The Windows form of the Linux path `path` in the prefix `prefix`, as `winepath -w`
// gives it: the deepest folder on the path that is the target of a drive link names the
// drive (the first letter where several link to it), and the rest follows with
// backslashes: "/home/u/.wine/drive_c/x" is "C:\x", "/tmp/a b" is "Z:\tmp\a b". Folders
// and the file need not exist. A path on no drive is given Wine's form for such paths,
// "\\?\unix\" followed by the path. A relative path follows the Windows form of the
// current directory, its "." and ".." taken there.
QByteArray windowsPathOf(const QByteArray& path, const QByteArray& prefix);

// A drive of the prefix: its letter ("C:") and the folder its link leads to, a clean
// absolute path.
struct WineDrive
{
    QString name;
    QByteArray folder;
};

// The prefix's drives as the file lists offer them: "C:" for drive_c and every other
// letter of dosdevices/ whose link leads to a folder, in letter order, but for those that
// lead to the root folder (Wine's "Z:"), whose files the Linux volumes hold. Each target is
// asked whether it is a folder, so a call may wait as long as its volume takes to answer.
// Nothing for a prefix that is not an absolute path, which Wine refuses.
std::vector<WineDrive> wineDrives(const QByteArray& prefix);

// The drive links of wineDrives(), their targets not asked whether they are folders: a call
// waits only on the prefix's own volume.
std::vector<WineDrive> wineDriveLinks(const QByteArray& prefix);

// The Windows form of the clean absolute path `path` when it lies in one of `drives` (the
// prefix's drives as wineDrives gives them; "/h/u/.wine/drive_c/DOLVU/DATA/SET2.LZH" is
// "C:\DOLVU\DATA\SET2.LZH", "/h/u/.wine/drive_c/" is "C:\"); the deepest such drive names it.
// Judged by the text of the path and of the drives' folders alone: it asks the system
// nothing, so that the window's thread may call it. Empty for any other path.
QString windowsFormInDrives(const QString& path, const std::vector<WineDrive>& drives);

} // namespace platform
