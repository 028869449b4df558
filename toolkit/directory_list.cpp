#include "toolkit/directory_list.h"

#include "folders/directory_reader.h"
#include "folders/disk_answer.h"
#include "folders/drives.h"
#include "folders/folder_listing.h"
#include "platform/file_paths.h"
#include "toolkit/folder_view.h"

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

    QVariant data(const QModelIndex& index, int role) const override
    {
        if (!index.isValid() || index.row() >= rowCount({}))
            return {};
        const qsizetype row = index.row();
        const qsizetype chainLength = leadingCount();
        const bool inChain = row < chainLength;
        switch (role) {
        case Qt::DisplayRole:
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

QStringList chainOf(const QString& path)
{
    QStringList chain{QStringLiteral("/")};
    QString walked;
    for (const QString& part : path.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        walked += QLatin1Char('/') + part;
        chain << walked;
    }
    return chain;
}

} // namespace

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
    connect(m_entries, &QAbstractItemModel::rowsInserted, this, &DirectoryList::centreOnArrival);
    connect(verticalScrollBar(), &QAbstractSlider::actionTriggered, this, [this] { m_centreOnArrival = false; });

    m_driveDirectories.insert(driveHolding(m_path, m_drives), m_path);
    list();
}

DirectoryList::~DirectoryList()
{
    m_lookingUp.drop();
}

void DirectoryList::setPath(const QString& path)
{
    m_drives = mountedDrives();
    const QString target = m_drives.contains(path) ? m_driveDirectories.value(path, path)
                                                   : QDir::cleanPath(QDir::current().absoluteFilePath(path));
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
    m_driveDirectories.insert(driveHolding(m_path, m_drives), m_path);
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
    m_driveDirectories.insert(driveHolding(m_path, m_drives), m_path);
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
    // The same chain is shown anew, centred as before: a row the user moved to, or a scroll,
    // meanwhile is kept, as it would be had the folder been read at once.
    const int row = currentIndex().row();
    const int scrolled = verticalScrollBar()->value();
    list();
    if (row != currentDirectoryRow() || scrolled != verticalScrollBar()->value()) {
        m_centreOnArrival = false;
        selectionModel()->setCurrentIndex(m_entries->index(row), QItemSelectionModel::ClearAndSelect);
        verticalScrollBar()->setValue(scrolled);
    }
}

void DirectoryList::list(bool readFolder)
{
    FolderFilter subdirectories;
    subdirectories.directories = true;
    // A folder of no name is neither read nor watched: the chain alone is shown.
    m_entries->setFolder(readFolder ? m_path : QString(), subdirectories, chainOf(m_path));
    setCursor(Qt::BusyCursor);
}

void DirectoryList::showCurrentDirectory()
{
    const QModelIndex current = m_entries->index(currentDirectoryRow());
    selectionModel()->setCurrentIndex(current, QItemSelectionModel::ClearAndSelect);
    scrollTo(current, QAbstractItemView::PositionAtCenter);
    // Only the chain is there to centre it in for now: centred again once the subdirectories
    // arrive below it, unless the user has moved on by then.
    m_centreOnArrival = true;
}

void DirectoryList::centreOnArrival()
{
    if (!m_centreOnArrival)
        return;
    m_centreOnArrival = false;
    const QModelIndex current = m_entries->index(currentDirectoryRow());
    if (currentIndex() == current)
        scrollTo(current, QAbstractItemView::PositionAtCenter);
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
    m_centreOnArrival = false; // none came, or they came: later ones are changes to the folder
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
