// Real folders for the list and dialog tests, and the user's clicks on list rows.
#pragma once

#include "fault_injecting_system.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <atomic>
#include <condition_variable>
#include <initializer_list>
#include <mutex>
#include <optional>
#include <thread>

class QListView;
class QModelIndex;

namespace toolkit {
class DirectoryList;
}

namespace test {

// Makes under `root` what `entries` name: "name/" a folder, "name*" a file its owner may
// execute, "name>target" a symbolic link to target, anything else a plain file. Fails the
// test at once when one cannot be made.
void makeTree(const QString& root, const QStringList& entries);

// A scratch folder named by its physical path, symbolic links resolved, which is how the
// system reports a current directory inside it.
struct Scratch
{
    Scratch();
    QString path(const QString& relative) const { return root + "/" + relative; }

    QTemporaryDir folder;
    QString root;
};

// Makes `directory` the program's current directory for the guard's lifetime.
struct CurrentDirectory
{
    explicit CurrentDirectory(const QString& directory);
    ~CurrentDirectory();
    QString previous;
};

// Has the drive and directory lists read the drives from a mount table of the test's own,
// the root volume plus `lines`, for the guard's lifetime: the system interface they read
// it through gives that table.
struct MountTable
{
    // A volume: its file system type and where it is mounted.
    struct Volume
    {
        const char* type;
        QString mountPoint;
    };

    explicit MountTable(const QByteArray& lines);
    // The volumes in this order, each on a device of its own (an export of a server for NFS).
    explicit MountTable(std::initializer_list<Volume> volumes);

    FaultInjectingSystem system;
};

// Waits until a drive, directory or file list has every entry of its folder listed (its
// "filling" property false), failing the test after ten seconds.
void waitFilled(const QListView* list);

// The same for the directory and file lists of a form that chooses a file (Dir1, File1).
void waitListsFilled(const QWidget* form);

// The list's row showing exactly `text`, or an invalid index.
QModelIndex rowNamed(const QListView* list, const QString& text);

// What each row of the list shows, in order: for a file list the names it lists.
QStringList shownTexts(const QListView* list);

// The names of the subdirectories a directory list shows under its current directory so
// far, in their order: the rows after the chain of folders down to it.
QStringList subdirectories(const toolkit::DirectoryList* list);

// The rows of the list shown whole in its viewport as the list stands now, top to bottom.
QList<int> rowsShownWhole(const QListView* list);

// Whether the current row of the list stands in the middle of the rows shown whole, give or
// take one, with the row after it shown too: a directory list's current directory centred
// over its first subdirectory.
bool currentRowCentred(const QListView* list);

// A click, or a double click, of the mouse on the row showing `text`, as the user makes it:
// once the list has filled.
void clickRow(QListView* list, const QString& text, Qt::KeyboardModifiers modifiers = {});
void doubleClickRow(QListView* list, const QString& text);

// While alive (until release()), `folder` answers as a volume whose server is gone: reading
// its entries, and looking up a name in it that the system has not looked up since it was
// made or renamed away, wait. The folder itself, and what lies in its subfolders already
// looked at, still answer. A watchdog releases the folder after ten seconds, so that a test
// that waits on it fails rather than hangs.
//
// Where the system allows it, the kernel holds the folder with its own locks, no file system
// of its own: one thread writes to a file in the folder from a page of memory that is filled
// only on release (a userfaultfd page), holding the file meanwhile; another removes the file,
// holding the folder while it waits for the file. Then every call into the folder waits,
// from the program and from anyone else. A userfaultfd that catches the kernel's own reads
// needs CAP_SYS_PTRACE or vm.unprivileged_userfaultfd, and no other means, a user namespace
// among them, makes the kernel's lookups wait for any user on every system (fanotify's
// permission events need CAP_SYS_ADMIN, a FUSE volume a /dev/fuse that may be root's alone);
// elsewhere the interface to the system holds the folder instead
// (FaultInjectingSystem::holdFolder), the one installed or one of the hold's own, so that the
// program's folder reads, opens and status calls through it wait in the same way.
class FolderThatDoesNotAnswer final
{
public:
    explicit FolderThatDoesNotAnswer(const QString& folder);
    ~FolderThatDoesNotAnswer();
    FolderThatDoesNotAnswer(const FolderThatDoesNotAnswer&) = delete;
    FolderThatDoesNotAnswer& operator=(const FolderThatDoesNotAnswer&) = delete;

    // Lets the folder answer again, waiting for the threads holding it to end.
    void release();

private:
    // Holds the folder with the kernel's locks; false, with nothing held, where it cannot.
    bool holdInTheKernel(const QString& folder);
    void fillPage();
    void endKernelHold();

    int m_faults = -1;
    void* m_page = nullptr;
    size_t m_pageSize = 0;
    bool m_released = false;
    std::thread m_writer;
    std::thread m_remover;
    std::atomic<int> m_removerThread{0}; // its id in the system, once it runs
    std::thread m_watchdog;
    std::mutex m_mutex;
    std::condition_variable m_releasing;
    std::optional<FaultInjectingSystem> m_ownSystem;
    FaultInjectingSystem* m_system = nullptr; // the one holding the folder, if the kernel does not
};

} // namespace test
