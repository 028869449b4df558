#pragma once

#include "folders/disk_answer.h"

#include <QHash>
#include <QListView>
#include <QStringList>

namespace toolkit {

class DirectoryEntries;

// A directory list: the chain of folders from the root "/" down to the current directory,
// each indented under the one before and shown open, then the current directory's
// subdirectories, sorted without regard to case, one step further in. Hidden folders
// (names starting with ".") are left out of the subdirectories, as hidden files are left
// out of a FileList; the chain shows the current directory whatever its name. On a drive of
// the Wine prefix (as the drive lists have been told them, toolkit/wine_drive_table.h: a folder
// in drive_c, say) the chain starts at the drive's folder, shown as Windows shows its root
// ("C:\"), and nothing above it is offered.
//
// The list starts at the program's current directory. The user opens an entry by
// double-clicking it, or by pressing Enter on an entry the arrow keys have moved to;
// Enter on the current directory itself is left to the form, so that the default button
// still answers it. Opening an entry makes it the current directory and raises change().
//
// Every drive (see drive_list.h), a Wine prefix's drive too, has a current directory of its
// own in each list: for the drive holding the program's current directory that directory,
// for the others their root, and from then on the last directory the list showed on that drive.
//
// The subdirectories are read off the window's thread (see folder_listing.h): the current
// directory and its chain show at once, the subdirectories arrive once the event loop runs,
// sorted, in batches, with a busy cursor over the list until filled() is raised. Folders
// that come and go while shown are added and removed in their places. The current directory
// is the current row, second from the top under its parent (at the top for the root), with
// as many of its subdirectories below it as the list shows; placed so again once they arrive,
// unless the user has scrolled the list or moved to another row by then.
//
// Failures never stop the list: a folder that cannot be read lists no subdirectories
// (it is still shown as the current directory), and a folder that has vanished gives way
// to its nearest parent that exists, whether it is found gone when it is set or opened or
// is removed while shown (the list watches its current directory); in every case change()
// is raised when the current directory ends up another one.
//
// Which folder of a path exists is looked for off the window's thread too. When a path is set
// or an entry opened, the window waits for that answer at most windowWaitBound
// (disk_answer.h), well inside a frame, which a volume that is there meets: the current
// directory is then the folder found, as described above. An answer that comes later (a
// network share whose server is gone, a disk busy elsewhere) leaves the folder asked for as the
// current directory, change() raised for it before the setter returns, listed with nothing
// under its chain and filling, lookingUp() true; once the volume answers, the folder is listed,
// or gives way to its nearest parent, raising change() again. A folder removed while shown
// waits for no answer: its parent takes its place when the answer comes.
class DirectoryList : public QListView
{
    Q_OBJECT
    Q_PROPERTY(bool filling READ isFilling)
    Q_PROPERTY(bool lookingUp READ isLookingUp)

public:
    // Model roles of each row besides the display text and the folder icon.
    static constexpr int pathRole = Qt::UserRole;      // the entry's full path
    static constexpr int depthRole = Qt::UserRole + 1; // 0 for the root, one more per step in

    explicit DirectoryList(QWidget* parent = nullptr);
    ~DirectoryList() override;
    Q_DISABLE_COPY_MOVE(DirectoryList)

    // The full path of the current directory: clean and absolute, without a trailing "/"
    // but for the root.
    QString path() const { return m_path; }

    // Shows a directory. A drive's text (DriveList::drive(), exactly as it is given, such
    // as "/", "/media/usb" or a Wine drive's folder) stands for that drive's current
    // directory; any other text is a folder, relative ones taken from the program's current
    // directory, so another spelling of a drive's root such as "/media/usb/" or "/." shows
    // the root itself. When the current directory becomes another one, change() is raised
    // before this returns.
    void setPath(const QString& path);

    // True until every subdirectory of the current directory is listed.
    bool isFilling() const;
    // True while the volume has not told which folder of the path set or opened last, or of the
    // current directory found gone, exists.
    bool isLookingUp() const { return m_lookingUp.isValid(); }

    // Shows the chain anew when the Wine drive holding the current directory is another than
    // the one shown, now that the prefix's drives have come (toolkit/wine_drive_table.h).
    // Returns whether it did.
    bool showWineDrive();

Q_SIGNALS:
    void change();
    void filled();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    // The drive holding a folder: a Wine prefix's drive, with its folder and the name of its
    // root ("C:\"), or the volume holding it, with no root name.
    struct Drive
    {
        QString folder;
        QString rootName;
    };
    Drive driveOf(const QString& path) const;
    void moveToExisting(const QString& folder);
    void moveTo(const QString& directory);
    void onLookedUp(const QString& existing);
    void list(bool readFolder = true);
    void openEntry(const QModelIndex& index);
    void onFolderGone();
    void onFilled();
    void showCurrentDirectory();
    void placeOnArrival();
    void scrollUnderParent();
    int currentDirectoryRow() const;

    QString m_path;
    QStringList m_drives;
    QHash<QString, QString> m_driveDirectories; // drive -> its current directory in this list
    Drive m_shownDrive;                         // the drive whose root the chain starts at
    DirectoryEntries* m_entries;
    folders::DiskAnswer<QString> m_lookingUp; // the nearest existing folder asked for, until it comes
    bool m_placeOnArrival = false;            // the current directory to be placed when its subdirectories come
};

} // namespace toolkit
