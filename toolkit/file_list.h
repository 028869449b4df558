#pragma once

#include <QListView>
#include <QStringList>

namespace toolkit {

class FileEntries;

// A file list: the files of one directory whose names match one of its patterns, sorted
// without regard to case, hidden files (names starting with ".") left out. Only regular
// files are listed, symbolic links counting as what they point to.
//
// The list starts at the program's current directory with the pattern "*" and no file
// selected. The user selects a file by clicking it or with the arrow keys; click() is
// raised then, once the file is selected. A selected file stays selected until the path is
// set again: the user cannot take the selection away. Enter is left to the form.
//
// The listing is read off the window's thread (see folder_listing.h): setting the path, the
// pattern or the executables setting empties the list at once, with no file selected, and
// the files arrive once the event loop runs, sorted, in batches; a form's layout can set all
// three without reading a large folder more than once. While it fills, the list shows a busy
// cursor and filling() is true; filled() is raised when the last file is shown. Files that
// come and go while the folder is shown are added and removed in their places. A folder
// that cannot be read, or that does not exist, lists no files.
//
// Every click on a file raises click(), whether or not the file was selected already. With
// no file selected nothing is highlighted, and the first key that moves acts as in any list
// whose first file has the focus: an arrow key, Home and Page Up select the first file, End
// the last, Page Down the lowest one shown.
class FileList : public QListView
{
    Q_OBJECT
    Q_PROPERTY(QString pattern READ pattern WRITE setPattern)
    Q_PROPERTY(bool executablesOffered READ executablesOffered WRITE setExecutablesOffered)
    Q_PROPERTY(bool filling READ isFilling)

public:
    explicit FileList(QWidget* parent = nullptr);
    ~FileList() override;
    Q_DISABLE_COPY_MOVE(FileList)

    // The directory listed, as a full path ending in "/" only at the root ("/", "/usr/bin").
    QString path() const { return m_path; }

    // Lists the directory `path` (relative paths are taken from the program's current
    // directory) with no file selected, even when it is the directory already listed.
    void setPath(const QString& path);

    // One or more wildcards separated by ";", such as "*.EXE" or "*.cnf;*.lzh": "*" stands
    // for any run of characters, "?" for one; letters match without regard to case, so
    // "*.lzh" offers "SET1.LZH". Blanks around a wildcard are ignored. Setting it relists
    // with no file selected.
    QString pattern() const { return m_pattern; }
    void setPattern(const QString& pattern);

    // Whether the list also offers the regular files this process may execute, whatever
    // their names: programs on this platform need no ".EXE". Off at first; changing it
    // relists with no file selected.
    bool executablesOffered() const { return m_executablesOffered; }
    void setExecutablesOffered(bool offered);

    // The bare name of the selected file, empty when none is selected.
    QString fileName() const;

    // True until every file of the folder is listed.
    bool isFilling() const;

    // The 0-based position of the selected file, -1 when none is selected.
    int listIndex() const;

Q_SIGNALS:
    void click();
    void filled();

protected:
    void showEvent(QShowEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void selectionChanged(const QItemSelection& selected, const QItemSelection& deselected) override;
    QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex& index, const QEvent* event) const override;
    QModelIndex moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) override;

private:
    void relist();
    void startListing();
    void onFilled();

    QString m_path;
    QString m_pattern = QStringLiteral("*");
    bool m_executablesOffered = false;
    FileEntries* m_entries;
    bool m_stale = false;       // the read waits for the event loop, the list being shown or asked about
    bool m_clickRaised = false; // a selection made by the mouse button going down raised click()
    QString m_reselected;       // the file to select again once the folder, read anew, is filled
};

// The path chosen in a directory and file list pair: the file list's directory, then the
// platform's separator ("/" here, "\" on Windows) unless that directory already ends in
// one, then the selected file's name, or nothing when none is selected. So "/usr/bin"
// with "less" selected gives "/usr/bin/less", the root "/" gives "/less", and "/usr/bin"
// with nothing selected gives "/usr/bin/". The test for the separator looks at the last
// character, so a folder whose last character is a double-byte one still gets its separator.
QString SelectedFilePath(const QString& directory, const QString& fileName);
// The path chosen in `fileList` and the directory list it shows, as above; in its Windows
// form when it lies on a drive of the Wine prefix other than Wine's drive of the root
// folder, by the drives the drive lists have been told (toolkit/wine_drive_table.h; before the
// first answer, the Linux form): "C:\DOLVU\DATA\SET2.LZH", "C:\DOLVU\" with no file
// selected, the form a Windows viewer and a catalogue from Windows use.
QString SelectedFilePath(const FileList& fileList);

} // namespace toolkit
