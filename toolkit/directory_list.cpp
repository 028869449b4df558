#include "toolkit/directory_list.h"

#include "folders/directory_reader.h"
#include "folders/disk_answer.h"
#include "folders/drives.h"
#include "folders/folder_listing.h"
#include "platform/file_paths.h"
#include "platform/wine_drives.h"
#include "toolkit/folder_view.h"
#include "toolkit/wine_drive_table.h"

#include <QDir>
#include <QFile>
#include <QIcon>
#include <QKeyEvent>
#include <QScrollBar>
#include <QStyle>
#include <QStyledItemDelegate>

#include <algorithm>

namespace toolkit {

using folders::DiskAnswer;
using folders::driveHolding;
using folders::FolderFilter;
using folders::FolderModel;
using folders::mountedDrives;

// The rows of a directory list: the chain of folders down to the current directory, then
// its subdirectories. Subdirectory paths are made when asked for, not kept per row.
class DirectoryEntries final : public FolderModel
{
public:
    DirectoryEntries(QObject* parent, const QIcon& open, const QIcon& closed)
        : FolderModel(parent), m_open(open), m_closed(closed)
    {
    }

    // The text of the chain's first row when it is not its folder's own name: a Wine drive's
    // root as Windows shows it ("C:\"). Takes effect with the next folder set.
    void setRootName(const QString& name) { m_rootName = name; }

    QVariant data(const QModelIndex& index, int role) const override
    {
        if (!index.isValid() || index.row() >= rowCount({}))
            return {};
        const qsizetype row = index.row();
        const qsizetype chainLength = leadingCount();
        const bool inChain = row < chainLength;
        switch (role) {
        case Qt::DisplayRole:
            if (row == 0 && !m_rootName.isEmpty())
                return m_rootName;
            return inChain ? QFile::decodeName(platform::lastComponent(QFile::encodeName(leading()[row])))
                           : nameAt(row - chainLength);
        case Qt::DecorationRole:
            return inChain ? m_open : m_closed;
        case Qt::ToolTipRole:
        case DirectoryList::pathRole:
            return inChain ? leading()[row] : subdirectoryPath(row - chainLength);
        case DirectoryList::depthRole:
            return int(inChain ? row : chainLength);
        default:
            return {};
        }
    }

private:
    QString subdirectoryPath(qsizetype index) const
    {
        const QString current = folder();
        return (current.endsWith(QLatin1Char('/')) ? current : current + QLatin1Char('/')) + nameAt(index);
    }

    QIcon m_open;
    QIcon m_closed;
    QString m_rootName;
};

namespace {

// Draws each row one step in per level below the root; deep chains stop indenting at
// half the width so that their names stay readable.
class IndentingDelegate final : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        constexpr int step = 8;
        QStyleOptionViewItem indented = option;
        indented.rect.setLeft(option.rect.left()
                              + std::min(index.data(DirectoryList::depthRole).toInt() * step, option.rect.width() / 2));
        QStyledItemDelegate::paint(painter, indented, index);
    }
};

QString parentOf(const QString& path)
{
    return QFile::decodeName(platform::parentFolder(QFile::encodeName(path)));
}

// The folders from `root` down to `path`, which lies in it.
QStringList chainOf(const QString& path, const QString& root)
{
    QStringList chain;
    for (QString folder = path; folder != root && folder != QStringLiteral("/"); folder = parentOf(folder))
        chain.prepend(folder);
    chain.prepend(root);
    return chain;
}

} // namespace

DirectoryList::Drive DirectoryList::driveOf(const QString& path) const
{
    // Judged by the text of the path and of the prefix's drives the drive lists have been
    // told, which asks no volume.
    const QString windowsForm = WineDriveTable::instance().windowsForm(path);
    if (windowsForm.isEmpty())
        return {driveHolding(path, m_drives), QString()};
    // "C:\" and then as many folders as the path goes below the drive's folder.
    QString folder = path;
    for (qsizetype depth = windowsForm.mid(3).split(QLatin1Char('\\'), Qt::SkipEmptyParts).size(); depth > 0; --depth)
        folder = parentOf(folder);
    return {folder, windowsForm.left(3)};
}

DirectoryList::DirectoryList(QWidget* parent)
    : QListView(parent), m_path(QDir::currentPath()), m_drives(mountedDrives()),
      m_entries(new DirectoryEntries(this, style()->standardIcon(QStyle::SP_DirOpenIcon),
                                     style()->standardIcon(QStyle::SP_DirClosedIcon)))
{
    setUpFolderView(this, m_entries);
    setItemDelegate(new IndentingDelegate(this));

    connect(this, &QAbstractItemView::doubleClicked, this, &DirectoryList::openEntry);
    connect(m_entries, &FolderModel::folderGone, this, &DirectoryList::onFolderGone);
    connect(m_entries, &FolderModel::filled, this, &DirectoryList::onFilled);
    // Whenever the rows start anew, the folder set or read again after its watch overflowed.
    connect(m_entries, &QAbstractItemModel::modelReset, this, &DirectoryList::showCurrentDirectory);
    connect(m_entries, &QAbstractItemModel::rowsInserted, this, &DirectoryList::placeOnArrival);
    connect(verticalScrollBar(), &QAbstractSlider::actionTriggered, this, [this] { m_placeOnArrival = false; });

    list();
}

DirectoryList::~DirectoryList()
{
    m_lookingUp.drop();
}

void DirectoryList::setPath(const QString& path)
{
    m_drives = mountedDrives();
    const bool drive = m_drives.contains(path) || driveOf(path).folder == path;
    const QString target =
        drive ? m_driveDirectories.value(path, path) : QDir::cleanPath(QDir::current().absoluteFilePath(path));
    moveToExisting(target);
}

bool DirectoryList::isFilling() const
{
    return m_entries->isFilling() || m_lookingUp.isValid();
}

void DirectoryList::keyPressEvent(QKeyEvent* event)
{
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (enter && currentIndex().isValid() && currentIndex().row() != currentDirectoryRow()) {
        openEntry(currentIndex());
        event->accept();
        return;
    }
    QListView::keyPressEvent(event);
}

void DirectoryList::moveToExisting(const QString& folder)
{
    DiskAnswer<QString> answer = folders::askExistingFolder(folder);
    if (answer.waitFor(folders::windowWaitBound)) {
        moveTo(answer.value());
        return;
    }
    // The volume has not answered yet. The folder stands as asked, its chain shown, but it
    // is not read yet: watching it would wait on the volume too.
    const bool changed = folder != m_path;
    m_lookingUp.drop();
    m_path = folder;
    list(false);
    // Taken before change() is raised: a handler that sets the path again drops it.
    m_lookingUp = answer;
    m_lookingUp.whenAnswered(this, [this](const QString& existing) { onLookedUp(existing); });
    if (changed)
        Q_EMIT change();
}

void DirectoryList::moveTo(const QString& directory)
{
    const bool changed = directory != m_path;
    m_lookingUp.drop();
    m_lookingUp = {};
    m_path = directory;
    list();
    if (changed)
        Q_EMIT change();
}

void DirectoryList::onLookedUp(const QString& existing)
{
    m_lookingUp = {};
    if (existing != m_path) {
        moveTo(existing);
        return;
    }
    // The same chain is shown anew, placed as before: a row the user moved to, or a scroll,
    // meanwhile is kept, as it would be had the folder been read at once.
    const int row = currentIndex().row();
    const int scrolled = verticalScrollBar()->value();
    list();
    if (row != currentDirectoryRow() || scrolled != verticalScrollBar()->value()) {
        m_placeOnArrival = false;
        selectionModel()->setCurrentIndex(m_entries->index(row), QItemSelectionModel::ClearAndSelect);
        verticalScrollBar()->setValue(scrolled);
    }
}

bool DirectoryList::showWineDrive()
{
    const Drive drive = driveOf(m_path);
    if (drive.folder == m_shownDrive.folder && drive.rootName == m_shownDrive.rootName)
        return false;
    list(!m_lookingUp.isValid());
    return true;
}

void DirectoryList::list(bool readFolder)
{
    // On a drive of the Wine prefix the chain starts at the drive's root, as Windows shows it.
    const Drive drive = driveOf(m_path);
    m_shownDrive = drive;
    m_driveDirectories.insert(drive.folder, m_path);
    m_entries->setRootName(drive.rootName);
    FolderFilter subdirectories;
    subdirectories.directories = true;
    // A folder of no name is neither read nor watched: the chain alone is shown.
    m_entries->setFolder(readFolder ? m_path : QString(), subdirectories, chainOf(m_path, drive.folder));
    setCursor(Qt::BusyCursor);
}

void DirectoryList::showCurrentDirectory()
{
    const QModelIndex current = m_entries->index(currentDirectoryRow());
    selectionModel()->setCurrentIndex(current, QItemSelectionModel::ClearAndSelect);
    scrollUnderParent();
    // Only the chain is there for now: placed again once the subdirectories arrive below it,
    // unless the user has moved on by then.
    m_placeOnArrival = true;
}

void DirectoryList::placeOnArrival()
{
    if (!m_placeOnArrival)
        return;
    m_placeOnArrival = false;
    if (currentIndex().row() == currentDirectoryRow())
        scrollUnderParent();
}

void DirectoryList::scrollUnderParent()
{
    // The parent as the top row, the current directory under it, then as many of its
    // subdirectories as fit: what the user came to the folder for.
    const int current = currentDirectoryRow();
    scrollTo(m_entries->index(std::max(current - 1, 0)), QAbstractItemView::PositionAtTop);
    scrollTo(m_entries->index(current)); // a list too low for two rows shows the current one
}

void DirectoryList::openEntry(const QModelIndex& index)
{
    moveToExisting(index.data(pathRole).toString());
}

void DirectoryList::onFolderGone()
{
    const QString gone = m_path;
    m_lookingUp.drop();
    m_lookingUp = folders::askExistingFolder(gone);
    m_lookingUp.whenAnswered(this, [this](const QString& existing) { onLookedUp(existing); });
}

void DirectoryList::onFilled()
{
    m_placeOnArrival = false; // none came, or they came: later ones are changes to the folder
    if (m_lookingUp.isValid())
        return; // the folder still to be read, or to give way to another
    unsetCursor();
    Q_EMIT filled();
}

int DirectoryList::currentDirectoryRow() const
{
    return int(m_entries->leadingCount()) - 1;
}

} // namespace toolkit
