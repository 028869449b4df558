#include "folder_tree.h"

#include "test_support.h"

#include "platform/system_interface.h"
#include "toolkit/directory_list.h"

#include <QDir>
#include <QFile>
#include <QListView>
#include <QTest>

#include <chrono>
#include <cstdlib>

#include <fcntl.h>
#include <linux/userfaultfd.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace test {

void makeTree(const QString& root, const QStringList& entries)
{
    for (const QString& entry : entries) {
        if (entry.endsWith('/')) {
            QVERIFY(QDir().mkpath(root + "/" + entry));
        } else if (entry.contains('>')) {
            const QStringList parts = entry.split('>');
            QVERIFY(QFile::link(parts[1], root + "/" + parts[0]));
        } else {
            const bool executable = entry.endsWith('*');
            QFile file(root + "/" + (executable ? entry.chopped(1) : entry));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.close();
            QVERIFY(file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther
                                        | (executable ? QFile::ExeOwner : QFile::Permissions())));
        }
    }
}

Scratch::Scratch() : root(QDir(folder.path()).canonicalPath()) {}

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
    const auto inSight = [&] {
        list->scrollTo(row);
        const QRect shown = list->visualRect(row);
        return shown.isValid() && shown.center().y() >= 0 && shown.center().y() < list->viewport()->height();
    };
    QTRY_VERIFY_WITH_TIMEOUT(inSight(), 10000);
}

void waitFilled(const QListView* list)
{
    QTRY_VERIFY_WITH_TIMEOUT(!list->property("filling").toBool(), 10000);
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
        if (row.top() >= viewport.top() && row.bottom() <= viewport.bottom())
            rows << index.row();
    }
    return rows;
}

bool currentRowCentred(const QListView* list)
{
    const QList<int> rows = rowsShownWhole(list);
    const int current = list->currentIndex().row();
    return rows.contains(current) && rows.contains(current + 1)
        && std::abs(rows.first() + rows.last() - 2 * current) <= 2;
}

void clickRow(QListView* list, const QString& text, Qt::KeyboardModifiers modifiers)
{
    waitFilled(list);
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

// The state letter of thread `tid` of this process, as /proc shows it ('D': waiting on a lock).
static char threadState(pid_t tid)
{
    QFile stat(QString("/proc/self/task/%1/stat").arg(tid));
    if (!stat.open(QIODevice::ReadOnly))
        return '?';
    const QByteArray line = stat.readAll();
    const qsizetype end = line.lastIndexOf(')'); // after the thread's name, which may hold anything
    return end >= 0 && end + 2 < line.size() ? line[end + 2] : '?';
}

FolderThatDoesNotAnswer::FolderThatDoesNotAnswer(const QString& folder)
{
    m_watchdog = std::thread([this] {
        std::unique_lock<std::mutex> lock(m_mutex);
        if (!m_releasing.wait_for(lock, std::chrono::seconds(10), [this] { return m_released; }) && m_page != nullptr)
            fillPage();
    });
    if (!asUnprivileged() && holdInTheKernel(folder))
        return;
    // The names the system knows in the folder now: those it made or has listed.
    QList<QByteArray> known;
    for (const QString& name :
         QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot))
        known << QFile::encodeName(name);
    m_system = dynamic_cast<FaultInjectingSystem*>(&platform::systemInterface());
    if (m_system == nullptr)
        m_system = &m_ownSystem.emplace();
    m_system->holdFolder(QFile::encodeName(folder), known);
}

bool FolderThatDoesNotAnswer::holdInTheKernel(const QString& folder)
{
    m_faults = int(::syscall(SYS_userfaultfd, O_CLOEXEC | O_NONBLOCK));
    if (m_faults < 0)
        return false;
    uffdio_api api{};
    api.api = UFFD_API;
    m_pageSize = size_t(::sysconf(_SC_PAGESIZE));
    void* page = ::mmap(nullptr, m_pageSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    uffdio_register region{};
    region.range = {reinterpret_cast<quintptr>(page), m_pageSize};
    region.mode = UFFDIO_REGISTER_MODE_MISSING;
    if (::ioctl(m_faults, UFFDIO_API, &api) != 0 || page == MAP_FAILED
        || ::ioctl(m_faults, UFFDIO_REGISTER, &region) != 0) {
        if (page != MAP_FAILED)
            ::munmap(page, m_pageSize);
        return false;
    }
    {
        const std::lock_guard<std::mutex> lock(m_mutex); // the watchdog reads it
        m_page = page;
    }
    const QByteArray held = QFile::encodeName(folder + "/held");
    const int file = ::open(held.constData(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600);
    if (file < 0)
        return false;
    // The write holds the file from before it copies the byte, which waits for the page.
    m_writer = std::thread([file, page] {
        [[maybe_unused]] const ssize_t written = ::write(file, page, 1);
        ::close(file);
    });
    pollfd fault{m_faults, POLLIN, 0};
    uffd_msg message{};
    if (::poll(&fault, 1, 5000) != 1 || ::read(m_faults, &message, sizeof message) != ssize_t(sizeof message)
        || message.event != UFFD_EVENT_PAGEFAULT) {
        endKernelHold();
        ::unlink(held.constData());
        return false;
    }
    // The removal holds the folder, then waits for the file.
    m_remover = std::thread([this, held] {
        m_removerThread = ::gettid();
        ::unlink(held.constData());
    });
    for (int tries = 0; tries < 5000; ++tries) {
        const pid_t tid = m_removerThread;
        if (tid != 0 && threadState(tid) == 'D')
            return true;
        ::usleep(1000);
    }
    endKernelHold(); // the removal ran through: nothing holds the folder
    return false;
}

FolderThatDoesNotAnswer::~FolderThatDoesNotAnswer()
{
    release();
    if (m_page != nullptr)
        ::munmap(m_page, m_pageSize);
    if (m_faults >= 0)
        ::close(m_faults);
}

void FolderThatDoesNotAnswer::fillPage()
{
    uffdio_zeropage zeros{};
    zeros.range = {reinterpret_cast<quintptr>(m_page), m_pageSize};
    ::ioctl(m_faults, UFFDIO_ZEROPAGE, &zeros); // fails harmlessly once filled
}

// Fills the page and waits for the writer and the remover, which then go through.
void FolderThatDoesNotAnswer::endKernelHold()
{
    if (m_page != nullptr)
        fillPage();
    for (std::thread* thread : {&m_writer, &m_remover}) {
        if (thread->joinable())
            thread->join();
    }
}

void FolderThatDoesNotAnswer::release()
{
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        if (m_released)
            return;
        m_released = true;
    }
    m_releasing.notify_all();
    if (m_watchdog.joinable())
        m_watchdog.join();
    if (m_system != nullptr)
        m_system->releaseHeldFolder();
    endKernelHold();
}

} // namespace test
