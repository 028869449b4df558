#include "toolkit/file_list.h"

#include "folders/folder_listing.h"
#include "toolkit/folder_view.h"
#include "toolkit/wine_drive_table.h"

#include <QAbstractListModel>
#include <QDir>
#include <QMouseEvent>
#include <QSignalBlocker>
#include <QTimer>

namespace toolkit {

using folders::FolderFilter;
using folders::FolderModel;

// The names a file list shows, one row each.
class FileEntries final : public FolderModel
{
public:
    using FolderModel::FolderModel;

    QVariant data(const QModelIndex& index, int role) const override
    {
        if (!index.isValid() || index.row() >= nameCount() || role != Qt::DisplayRole)
            return {};
        return nameAt(index.row());
    }
};

FileList::FileList(QWidget* parent) : QListView(parent), m_path(QDir::currentPath()), m_entries(new FileEntries(this))
{
    setUpFolderView(this, m_entries);
    setTextElideMode(Qt::ElideMiddle); // a long name keeps its extension in sight
    connect(m_entries, &FolderModel::filled, this, &FileList::onFilled);
    // The model reads the same folder again by itself when its watch overflowed: the file
    // selected then stays selected once the names are back, as nothing was chosen anew.
    connect(m_entries, &QAbstractItemModel::modelAboutToBeReset, this, [this] {
        if (!m_stale)
            m_reselected = fileName();
    });
    relist();
}

FileList::~FileList() = default;

void FileList::setPath(const QString& path)
{
    m_path = QDir::cleanPath(QDir::current().absoluteFilePath(path));
    relist();
}

void FileList::setPattern(const QString& pattern)
{
    m_pattern = pattern;
    relist();
}

void FileList::setExecutablesOffered(bool offered)
{
    m_executablesOffered = offered;
    relist();
}

QString FileList::fileName() const
{
    const int index = listIndex();
    return index < 0 ? QString() : m_entries->nameAt(index);
}

bool FileList::isFilling() const
{
    return m_stale || m_entries->isFilling();
}

int FileList::listIndex() const
{
    const QModelIndexList selected = selectionModel()->selectedIndexes();
    return selected.isEmpty() ? -1 : selected.first().row();
}

void FileList::showEvent(QShowEvent* event)
{
    startListing();
    QListView::showEvent(event);
}

void FileList::focusInEvent(QFocusEvent* event)
{
    QListView::focusInEvent(event);
    // The view makes its first row the current one on taking the focus, which draws it as
    // if chosen and makes the first Down go to the second. With nothing selected there is no
    // current row, so the first arrow key selects the first file.
    if (!selectionModel()->hasSelection() && currentIndex().isValid())
        selectionModel()->setCurrentIndex({}, QItemSelectionModel::NoUpdate);
}

void FileList::mousePressEvent(QMouseEvent* event)
{
    const QModelIndex pressed = indexAt(event->position().toPoint());
    m_clickRaised = false;
    QListView::mousePressEvent(event);
    // A click on the file already selected changes no selection, but is a click all the same.
    if (event->button() == Qt::LeftButton && pressed.isValid() && !m_clickRaised
        && selectionModel()->isSelected(pressed))
        Q_EMIT click();
}

void FileList::selectionChanged(const QItemSelection& selected, const QItemSelection& deselected)
{
    QListView::selectionChanged(selected, deselected);
    if (!selected.isEmpty()) {
        m_clickRaised = true;
        Q_EMIT click();
    }
}

QItemSelectionModel::SelectionFlags FileList::selectionCommand(const QModelIndex& index, const QEvent* event) const
{
    // Ctrl+click and Ctrl+Space would take the selection away; they select like a click. A
    // click below the last file would clear it; it leaves it alone.
    if (!index.isValid())
        return QItemSelectionModel::NoUpdate;
    const QItemSelectionModel::SelectionFlags command = QListView::selectionCommand(index, event);
    if (index.isValid() && command.testAnyFlags(QItemSelectionModel::Deselect | QItemSelectionModel::Toggle))
        return QItemSelectionModel::ClearAndSelect;
    return command;
}

QModelIndex FileList::moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers)
{
    // With no current row the view takes every key to the first row. End and Page Down go
    // from the first row, as they would had it the focus; the other keys land on it anyway.
    const bool fromTheTop = cursorAction == MoveEnd || cursorAction == MovePageDown;
    if (fromTheTop && !currentIndex().isValid() && m_entries->rowCount() > 0)
        selectionModel()->setCurrentIndex(m_entries->index(0), QItemSelectionModel::NoUpdate);
    return QListView::moveCursor(cursorAction, modifiers);
}

void FileList::relist()
{
    m_entries->clearNames();
    m_reselected.clear();
    setCursor(Qt::BusyCursor);
    if (m_stale)
        return;
    m_stale = true;
    // A list not yet shown starts reading from the event loop, so that a form's layout
    // setting the path, the pattern and the executables setting in a row reads the folder once.
    if (isVisible())
        startListing();
    else
        QTimer::singleShot(0, this, &FileList::startListing);
}

void FileList::startListing()
{
    if (!m_stale)
        return;
    m_stale = false;
    FolderFilter filter;
    filter.wildcards = folders::foldedWildcards(m_pattern);
    filter.executables = m_executablesOffered;
    m_entries->setFolder(m_path, filter);
}

void FileList::onFilled()
{
    unsetCursor();
    // Not over a file the user picked while the names came back.
    if (!m_reselected.isEmpty() && !selectionModel()->hasSelection()) {
        for (qsizetype row = 0; row < m_entries->nameCount(); ++row) {
            if (m_entries->nameAt(row) == m_reselected) {
                const QSignalBlocker noClick(this);
                selectionModel()->select(m_entries->index(int(row)), QItemSelectionModel::ClearAndSelect);
                setCurrentIndex(m_entries->index(int(row)));
                break;
            }
        }
        m_reselected.clear();
    }
    Q_EMIT filled();
}

QString SelectedFilePath(const QString& directory, const QString& fileName)
{
    const QChar separator = QDir::separator();
    return (directory.endsWith(separator) ? directory : directory + separator) + fileName;
}

QString SelectedFilePath(const FileList& fileList)
{
    const QString path = SelectedFilePath(fileList.path(), fileList.fileName());
    // A file on a drive of the Wine prefix is named as the Windows viewer knows it.
    const QString windowsForm = WineDriveTable::instance().windowsForm(path);
    return windowsForm.isEmpty() ? path : windowsForm;
}

} // namespace toolkit
