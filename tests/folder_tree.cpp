/*
 * Makes folders, links and files on disk, sets up system state through guard objects, and finds
 * and clicks rows of list views. A click waits for the list to fill, looks the row up, scrolls it
 * into sight and goes to its centre. The functions that only read a list take it as it stands, so
 * waitFilled() comes first when every row matters.
 */
#include "folder_tree.h"

#include "test_support.h"

#include "platform/system_interface.h"
#include "toolkit/directory_list.h"

#include <QDir>
#include <QFile>
#include <QListView>
#include <QScrollBar>
#include <QTest>

#include <algorithm>

namespace test {

// Entries are made in order and opening a file does not make its folder, so "a/" must come before
// "a/b.txt".
void makeTree(const QString& root, const QStringList& entries)
{
    for (const QString& entry : entries) {
        if (entry.endsWith('/')) {
            QVERIFY(QDir().mkpath(root + "/" + entry));
        } else if (entry.contains('>')) {
            const QStringList parts = entry.split('>');
            // The target is stored as written: "l>b" makes root/l point to b, which the system
            // resolves from the link's own folder.
            QVERIFY(QFile::link(parts[1], root + "/" + parts[0]));
        } else {
            const bool executable = entry.endsWith('*');
            QFile file(root + "/" + (executable ? entry.chopped(1) : entry));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.close();
            // Set explicitly, so the umask has no say: 0644 for a plain file, 0744 with the star.
            QVERIFY(file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther
                                        | (executable ? QFile::ExeOwner : QFile::Permissions())));
        }
    }
}

// The member folder is declared before root, so it already exists when its path is resolved here.
Scratch::Scratch() : root(QDir(folder.path()).canonicalPath()) {}

Scratch::~Scratch()
{
    removeTree(folder.path());
}

CurrentDirectory::CurrentDirectory(const QString& directory) : previous(QDir::currentPath())
{
    QVERIFY(QDir::setCurrent(directory));
}

CurrentDirectory::~CurrentDirectory()
{
    QDir::setCurrent(previous);
}

MountTable::MountTable(const QByteArray& lines)
{
    system.setMountTable("/dev/vda / ext4 rw 0 0\n" + lines);
}

MountTable::MountTable(std::initializer_list<Volume> volumes)
{
    QByteArray lines = "/dev/vda / ext4 rw 0 0\n";
    char disk = 'b';
    for (const Volume& volume : volumes) {
        // The letter starts at b and rises with each volume: ext4 on /m, then nfs4 on /n, give
        // devices /dev/sdb1 and server:/exportc.
        const QByteArray device = QByteArrayView(volume.type).startsWith("nfs") ? "server:/export" + QByteArray(1, disk)
                                                                                : "/dev/sd" + QByteArray(1, disk) + "1";
        lines += device + ' ' + QFile::encodeName(volume.mountPoint) + ' ' + volume.type + " rw 0 0\n";
        ++disk;
    }
    system.setMountTable(lines);
}

// Scrolls the row into sight once the view has laid it out: a view of many rows lays them
// out a slice at a time between events.
static void scrollToLaidOut(QListView* list, const QModelIndex& row)
{
    // Scrolls again on each try, since rows laid out meanwhile extend the range. The centre is
    // tested because the click goes there.
    const auto inSight = [&] {
        list->scrollTo(row);
        const QRect shown = list->visualRect(row);
        return shown.isValid() && shown.center().y() >= 0 && shown.center().y() < list->viewport()->height();
    };
    QTRY_VERIFY_WITH_TIMEOUT(inSight(), eventWaitMs);
}

void waitFilled(const QListView* list)
{
    QTRY_VERIFY_WITH_TIMEOUT(!list->property("filling").toBool(), eventWaitMs);
}

void waitListsFilled(const QWidget* form)
{
    for (const char* name : {"Dir1", "File1"}) {
        const QListView* list = form->findChild<QListView*>(QLatin1String(name));
        QVERIFY2(list != nullptr, name);
        waitFilled(list);
    }
}

QModelIndex rowNamed(const QListView* list, const QString& text)
{
    const QModelIndexList found = list->model()->match(list->model()->index(0, 0), Qt::DisplayRole, text, 1,
                                                       Qt::MatchExactly | Qt::MatchCaseSensitive);
    return found.isEmpty() ? QModelIndex() : found.first();
}

QStringList shownTexts(const QListView* list)
{
    QStringList texts;
    for (int row = 0; row < list->model()->rowCount(); ++row)
        texts << list->model()->index(row, 0).data().toString();
    return texts;
}

QStringList subdirectories(const toolkit::DirectoryList* list)
{
    const QAbstractItemModel* model = list->model();
    int row = 0;
    // With rows /, home, a, b and the path /home this stops at row 1, and the names start at row
    // 2. If no row has the path, the result is empty.
    while (row < model->rowCount() && model->index(row, 0).data(toolkit::DirectoryList::pathRole) != list->path())
        ++row;
    QStringList names;
    for (++row; row < model->rowCount(); ++row)
        names << model->index(row, 0).data().toString();
    return names;
}

QList<int> rowsShownWhole(const QListView* list)
{
    const QRect viewport = list->viewport()->rect();
    QList<int> rows;
    for (QModelIndex index = list->indexAt(QPoint(1, 0)); index.isValid();
         index = index.siblingAtRow(index.row() + 1)) {
        const QRect row = list->visualRect(index);
        if (row.top() > viewport.bottom())
            break;
        // QRect::bottom() is the last pixel inside. In a viewport 100 high with rows of 18
        // scrolled by 5, row 0 starts at -5 and row 5 ends at 102, past 99, so rows 1 to 4 count.
        if (row.top() >= viewport.top() && row.bottom() <= viewport.bottom())
            rows << index.row();
    }
    return rows;
}

bool currentRowUnderItsParent(const QListView* list)
{
    const QList<int> rows = rowsShownWhole(list);
    const int current = list->currentIndex().row();
    const int parent = std::max(current - 1, 0);
    const bool scrolledToTheEnd = list->verticalScrollBar()->value() == list->verticalScrollBar()->maximum();
    // Without a current row, current is -1 and the answer is false. The contains() tests come
    // first, so first() is not called on an empty list.
    return rows.contains(parent) && rows.contains(current) && (rows.first() == parent || scrolledToTheEnd);
}

void clickRow(QListView* list, const QString& text, Qt::KeyboardModifiers modifiers)
{
    waitFilled(list);
    // Looked up only after filling: a plain index does not follow rows inserted above it.
    const QModelIndex row = rowNamed(list, text);
    QVERIFY2(row.isValid(), qPrintable(text));
    scrollToLaidOut(list, row);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, modifiers, list->visualRect(row).center());
}

void doubleClickRow(QListView* list, const QString& text)
{
    waitFilled(list);
    const QModelIndex row = rowNamed(list, text);
    QVERIFY2(row.isValid(), qPrintable(text));
    scrollToLaidOut(list, row);
    const QPoint at = list->visualRect(row).center();
    // The list opens only the row that the button went down on, as a user's double click does.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
}

FolderThatDoesNotAnswer::FolderThatDoesNotAnswer(const QString& folder)
{
    // The names the system knows in the folder now: those it made or has listed.
    QList<QByteArray> known;
    for (const QString& name :
         QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot))
        known << QFile::encodeName(name);
    // An installed system is borrowed and must outlive this object; otherwise m_ownSystem holds
    // one that lives as long as the guard.
    m_system = FaultInjectingSystem::current();
    if (m_system == nullptr)
        m_system = &m_ownSystem.emplace();
    m_system->holdFolder(QFile::encodeName(folder), known);
}

FolderThatDoesNotAnswer::~FolderThatDoesNotAnswer()
{
    release();
}

void FolderThatDoesNotAnswer::release()
{
    // The destructor calls this too, so after an early release the hold is not released a second
    // time.
    if (m_released)
        return;
    m_released = true;
    m_system->releaseHeldFolder();
}

} // namespace test
