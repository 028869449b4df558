// Real folders for the list and dialog tests, and the user's clicks on list rows.
#pragma once

#include "fault_injecting_system.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <initializer_list>
#include <optional>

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
    ~Scratch();
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;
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

// Whether the rows shown whole begin with the row before the current one (the current one
// itself when it is the first), or show it with the list scrolled to its end, and hold the
// current one: a directory list's current directory under its parent, its subdirectories
// below it.
bool currentRowUnderItsParent(const QListView* list);

// A click, or a double click, of the mouse on the row showing `text`, as the user makes it:
// once the list has filled.
void clickRow(QListView* list, const QString& text, Qt::KeyboardModifiers modifiers = {});
void doubleClickRow(QListView* list, const QString& text);

// While alive (until release()), `folder` answers as a volume whose server is gone: reading
// its entries, and looking up a name in it that the system has not looked up since it was
// made or renamed away, wait. The folder itself, and what lies in its subfolders already
// looked at, still answer. The interface to the system holds it
// (FaultInjectingSystem::holdFolder), the one installed or one of the hold's own, so that
// every call of the program into the folder, all of which go through that interface, waits
// in the same way for every user. A hold ends by itself after ten seconds, so that a test
// that waits on it fails rather than hangs.
class FolderThatDoesNotAnswer final
{
public:
    explicit FolderThatDoesNotAnswer(const QString& folder);
    ~FolderThatDoesNotAnswer();
    FolderThatDoesNotAnswer(const FolderThatDoesNotAnswer&) = delete;
    FolderThatDoesNotAnswer& operator=(const FolderThatDoesNotAnswer&) = delete;

    // Lets the folder answer again.
    void release();

private:
    std::optional<FaultInjectingSystem> m_ownSystem;
    FaultInjectingSystem* m_system = nullptr; // the one holding the folder
    bool m_released = false;
};

} // namespace test
