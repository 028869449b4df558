#include "toolkit/directory_list.h"

#include "toolkit/directory_reader.h"
#include "toolkit/drive_list.h"

#include <QAbstractListModel>
#include <QDir>
#include <QFileInfo>
#include <QIcon>
#include <QKeyEvent>
#include <QStyle>
#include <QStyledItemDelegate>

#include <algorithm>

namespace toolkit {

// The rows of a directory list: the chain of folders down to the current directory, then
// its subdirectories. Subdirectory paths are made when asked for, not kept per row.
class DirectoryEntries final : public QAbstractListModel
{
public:
    DirectoryEntries(QObject* parent, const QIcon& open, const QIcon& closed)
        : QAbstractListModel(parent), m_open(open), m_closed(closed)
    {
    }

    void setEntries(const QStringList& chain, const QStringList& subdirectories)
    {
        beginResetModel();
        m_chain = chain;
        m_subdirectories = subdirectories;
        endResetModel();
    }

    const QStringList& subdirectories() const { return m_subdirectories; }
    qsizetype chainLength() const { return m_chain.size(); }

    int rowCount(const QModelIndex& parent) const override
    {
        return parent.isValid() ? 0 : int(m_chain.size() + m_subdirectories.size());
    }

    QVariant data(const QModelIndex& index, int role) const override
    {
        if (!index.isValid() || index.row() >= rowCount({}))
            return {};
        const qsizetype row = index.row();
        const bool inChain = row < m_chain.size();
        switch (role) {
        case Qt::DisplayRole:
            if (row == 0)
                return m_chain.first();
            return inChain ? m_chain[row].mid(m_chain[row].lastIndexOf(QLatin1Char('/')) + 1)
                           : m_subdirectories[row - m_chain.size()];
        case Qt::DecorationRole:
            return inChain ? m_open : m_closed;
        case Qt::ToolTipRole:
        case DirectoryList::pathRole:
            return inChain ? m_chain[row] : subdirectoryPath(row - m_chain.size());
        case DirectoryList::depthRole:
            return int(inChain ? row : m_chain.size());
        default:
            return {};
        }
    }

private:
    QString subdirectoryPath(qsizetype index) const
    {
        const QString& current = m_chain.last();
        return (current.endsWith(QLatin1Char('/')) ? current : current + QLatin1Char('/')) + m_subdirectories[index];
    }

    QIcon m_open;
    QIcon m_closed;
    QStringList m_chain; // full paths, the root first
    QStringList m_subdirectories;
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
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    return slash <= 0 ? QStringLiteral("/") : path.left(slash);
}

// The folder itself when it exists, else its nearest parent that does.
QString existingDirectory(QString path)
{
    while (path != QStringLiteral("/") && !QFileInfo(path).isDir())
        path = parentOf(path);
    return path;
}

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

QStringList readSubdirectories(const QString& directory, bool& readable)
{
    QStringList names;
    DirectoryReader reader(directory);
    while (reader.next()) {
        if (!reader.isHidden() && reader.isDirectory())
            names << reader.name();
    }
    readable = !reader.failed();
    return sortedWithoutCase(names);
}

} // namespace

DirectoryList::DirectoryList(QWidget* parent)
    : QListView(parent), m_path(QDir::currentPath()), m_drives(mountedDrives()),
      m_entries(new DirectoryEntries(this, style()->standardIcon(QStyle::SP_DirOpenIcon),
                                     style()->standardIcon(QStyle::SP_DirClosedIcon)))
{
    setModel(m_entries);
    setItemDelegate(new IndentingDelegate(this));
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setUniformItemSizes(true); // rows are never measured one by one, however many there are
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

    m_refresh.setSingleShot(true);
    m_refresh.setInterval(100);
    connect(this, &QAbstractItemView::doubleClicked, this, &DirectoryList::openEntry);
    connect(&m_watcher, &QFileSystemWatcher::directoryChanged, &m_refresh, qOverload<>(&QTimer::start));
    connect(&m_refresh, &QTimer::timeout, this, &DirectoryList::onWatchedChange);

    m_driveDirectories.insert(driveHolding(m_path, m_drives), m_path);
    list();
}

DirectoryList::~DirectoryList() = default;

void DirectoryList::setPath(const QString& path)
{
    m_drives = mountedDrives();
    const QString target = m_drives.contains(path) ? m_driveDirectories.value(path, path)
                                                   : QDir::cleanPath(QDir::current().absoluteFilePath(path));
    moveTo(existingDirectory(target));
}

QStringList DirectoryList::subdirectories() const
{
    return m_entries->subdirectories();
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

void DirectoryList::moveTo(const QString& directory)
{
    const bool changed = directory != m_path;
    m_path = directory;
    m_driveDirectories.insert(driveHolding(m_path, m_drives), m_path);
    list();
    if (changed)
        Q_EMIT change();
}

void DirectoryList::list()
{
    bool readable = false;
    m_entries->setEntries(chainOf(m_path), readSubdirectories(m_path, readable));
    const QModelIndex current = m_entries->index(currentDirectoryRow());
    selectionModel()->setCurrentIndex(current, QItemSelectionModel::ClearAndSelect);
    scrollTo(current, QAbstractItemView::PositionAtCenter);

    // A folder that cannot be read cannot be watched either; its parent tells when it goes.
    if (!m_watcher.directories().isEmpty())
        m_watcher.removePaths(m_watcher.directories());
    if (readable)
        m_watcher.addPath(m_path);
    else if (m_path != parentOf(m_path) && isReadableDirectory(parentOf(m_path)))
        m_watcher.addPath(parentOf(m_path));
}

void DirectoryList::openEntry(const QModelIndex& index)
{
    moveTo(existingDirectory(index.data(pathRole).toString()));
}

void DirectoryList::onWatchedChange()
{
    if (!QFileInfo(m_path).isDir()) {
        moveTo(existingDirectory(m_path));
        return;
    }
    // Subdirectories came or went: list them again, keeping the entry the user moved to.
    const QString highlighted = currentIndex().data(pathRole).toString();
    list();
    if (highlighted == m_path)
        return;
    const QModelIndexList again =
        m_entries->match(m_entries->index(0), pathRole, highlighted, 1, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (!again.isEmpty())
        selectionModel()->setCurrentIndex(again.first(), QItemSelectionModel::ClearAndSelect);
}

int DirectoryList::currentDirectoryRow() const
{
    return int(m_entries->chainLength()) - 1;
}

} // namespace toolkit
