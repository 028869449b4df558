#include "toolkit/file_list.h"

#include "toolkit/directory_reader.h"

#include <QAbstractListModel>
#include <QDir>
#include <QScopedValueRollback>

#include <algorithm>

namespace toolkit {

// The names a file list shows, one row each.
class FileEntries final : public QAbstractListModel
{
public:
    using QAbstractListModel::QAbstractListModel;

    void setNames(const QStringList& names)
    {
        beginResetModel();
        m_names = names;
        endResetModel();
    }

    const QStringList& names() const { return m_names; }

    int rowCount(const QModelIndex& parent) const override { return parent.isValid() ? 0 : int(m_names.size()); }

    QVariant data(const QModelIndex& index, int role) const override
    {
        if (!index.isValid() || index.row() >= m_names.size() || role != Qt::DisplayRole)
            return {};
        return m_names[index.row()];
    }

private:
    QStringList m_names;
};

namespace {

// Whether `name` matches `pattern`, both already case-folded: "*" takes any run of
// characters, "?" one, anything else itself. A failed match after a "*" goes back to it
// and lets it take one character more, so the work stays in proportion to the lengths.
bool wildcardMatch(QStringView name, QStringView pattern)
{
    qsizetype n = 0;
    qsizetype p = 0;
    qsizetype star = -1;
    qsizetype resume = 0;
    while (n < name.size()) {
        if (p < pattern.size() && pattern[p] == QLatin1Char('*')) {
            star = p++;
            resume = n;
        } else if (p < pattern.size() && (pattern[p] == QLatin1Char('?') || pattern[p] == name[n])) {
            ++n;
            ++p;
        } else if (star >= 0) {
            p = star + 1;
            n = ++resume;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == QLatin1Char('*'))
        ++p;
    return p == pattern.size();
}

QStringList foldedWildcards(const QString& pattern)
{
    QStringList wildcards;
    for (const QString& part : pattern.split(QLatin1Char(';'))) {
        const QString wildcard = part.trimmed();
        if (!wildcard.isEmpty())
            wildcards << wildcard.toCaseFolded();
    }
    return wildcards;
}

QStringList readFiles(const QString& directory, const QStringList& wildcards, bool executablesOffered)
{
    QStringList names;
    DirectoryReader reader(directory);
    while (reader.next()) {
        if (reader.isHidden())
            continue;
        const QString name = reader.name();
        const QString folded = name.toCaseFolded();
        const bool matches = std::any_of(wildcards.begin(), wildcards.end(),
                                         [&](const QString& wildcard) { return wildcardMatch(folded, wildcard); });
        if (matches ? reader.isRegularFile() : executablesOffered && reader.isExecutableFile())
            names << name;
    }
    return sortedWithoutCase(names);
}

} // namespace

FileList::FileList(QWidget* parent) : QListView(parent), m_path(QDir::currentPath()), m_entries(new FileEntries(this))
{
    setModel(m_entries);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setUniformItemSizes(true); // rows are never measured one by one, however many there are
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setTextElideMode(Qt::ElideMiddle); // a long name keeps its extension in sight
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
    return index < 0 ? QString() : m_entries->names()[index];
}

QStringList FileList::fileNames() const
{
    ensureListed();
    return m_entries->names();
}

int FileList::listCount() const
{
    ensureListed();
    return int(m_entries->names().size());
}

int FileList::listIndex() const
{
    ensureListed();
    const QModelIndexList selected = selectionModel()->selectedIndexes();
    return selected.isEmpty() ? -1 : selected.first().row();
}

void FileList::setListIndex(int index)
{
    ensureListed();
    {
        const QScopedValueRollback quiet(m_quiet, true);
        if (index >= 0 && index < m_entries->names().size())
            selectionModel()->setCurrentIndex(m_entries->index(index), QItemSelectionModel::ClearAndSelect);
        else
            clearSelection();
    }
    Q_EMIT click();
}

void FileList::showEvent(QShowEvent* event)
{
    ensureListed();
    QListView::showEvent(event);
}

void FileList::selectionChanged(const QItemSelection& selected, const QItemSelection& deselected)
{
    QListView::selectionChanged(selected, deselected);
    if (!m_quiet && !selected.isEmpty())
        Q_EMIT click();
}

QItemSelectionModel::SelectionFlags FileList::selectionCommand(const QModelIndex& index, const QEvent* event) const
{
    // Ctrl+click and Ctrl+Space would take the selection away; they select like a click.
    const QItemSelectionModel::SelectionFlags command = QListView::selectionCommand(index, event);
    if (index.isValid() && command.testAnyFlags(QItemSelectionModel::Deselect | QItemSelectionModel::Toggle))
        return QItemSelectionModel::ClearAndSelect;
    return command;
}

void FileList::relist()
{
    m_stale = true;
    if (isVisible())
        ensureListed();
}

void FileList::ensureListed() const
{
    if (!m_stale)
        return;
    m_stale = false;
    const QScopedValueRollback quiet(m_quiet, true);
    m_entries->setNames(readFiles(m_path, foldedWildcards(m_pattern), m_executablesOffered));
}

QString SelectedFilePath(const QString& directory, const QString& fileName)
{
    const QChar separator = QDir::separator();
    return (directory.endsWith(separator) ? directory : directory + separator) + fileName;
}

QString SelectedFilePath(const FileList& fileList)
{
    return SelectedFilePath(fileList.path(), fileList.fileName());
}

} // namespace toolkit
