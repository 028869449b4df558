// Real folders for the list and dialog tests, and the user's clicks on list rows.
#pragma once

#include "fault_injecting_system.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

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
    explicit MountTable(const QByteArray& lines);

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

// A click, or a double click, of the mouse on the row showing `text`, as the user makes it:
// once the list has filled.
void clickRow(QListView* list, const QString& text, Qt::KeyboardModifiers modifiers = {});
void doubleClickRow(QListView* list, const QString& text);

} // namespace test
