// The drive, directory and file lists over real folders made by each test, and the path
// that a directory and file list pair gives.
#include "folder_tree.h"
#include "test_support.h"

#include "folders/directory_reader.h"
#include "folders/disk_answer.h"
#include "folders/drives.h"
#include "folders/folder_listing.h"
#include "folders/folder_watch.h"
#include "folders/worker_threads.h"
#include "platform/mount_table.h"
#include "platform/system_interface.h"
#include "toolkit/directory_list.h"
#include "toolkit/drive_list.h"
#include "toolkit/file_chooser.h"
#include "toolkit/file_list.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QSet>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using test::CurrentDirectory;
using test::makeTree;
using test::MountTable;
using test::rowNamed;
using test::Scratch;

// What a handler of `signal` sees each time it runs inside `action`: nested in it, that is,
// before the action returns.
template <typename List, typename Signal>
QStringList seenDuring(List* list, Signal signal, const std::function<QString()>& observe,
                       const std::function<void()>& action)
{
    QStringList seen;
    const QMetaObject::Connection connection = QObject::connect(list, signal, list, [&] { seen << observe(); });
    action();
    QObject::disconnect(connection);
    return seen;
}

// Presses `key` in a drive list and waits until it has looked at the drive picked.
// Waits until `list` knows which folder of the path set last exists. True when it had to wait:
// the answer came after the window stopped waiting for it, as it may on a loaded machine, and
// change() is raised twice, for the folder asked for and then for the one found.
bool settle(const toolkit::DirectoryList* list)
{
    const bool late = list->isLookingUp();
    [&] { QTRY_VERIFY(!list->isLookingUp()); }();
    return late;
}

void pressOnDrives(toolkit::DriveList* list, Qt::Key key)
{
    QTest::keyClick(list, key);
    QTRY_VERIFY(!list->isAsking());
}

void showList(QWidget* list)
{
    list->resize(240, 300);
    list->show();
    QVERIFY(QTest::qWaitForWindowExposed(list));
}

// The names prefix + a six-digit number + suffix, for the numbers 0 to count - 1, in order.
QStringList manyNames(int count, const QString& prefix, const QString& suffix)
{
    QStringList names;
    for (int i = 0; i < count; ++i)
        names << prefix + QString::number(i).rightJustified(6, '0') + suffix;
    return names;
}

// `count` empty files, or folders, in `folder` named as manyNames gives them.
void makeMany(const QString& folder, int count, const QByteArray& prefix, const QByteArray& suffix, bool folders)
{
    for (const QString& many : manyNames(count, QString::fromUtf8(prefix), QString::fromUtf8(suffix))) {
        const QByteArray name = QFile::encodeName(folder + '/' + many);
        if (folders) {
            QVERIFY(::mkdir(name.constData(), 0755) == 0);
        } else {
            const int fd = ::open(name.constData(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
            QVERIFY(fd >= 0);
            ::close(fd);
        }
    }
}

// The row counts of each insertion into a list's rows, and the names they brought.
struct Insertions
{
    explicit Insertions(const QAbstractItemModel* model)
    {
        QObject::connect(model, &QAbstractItemModel::rowsInserted, model,
                         [this, model](const QModelIndex&, int first, int last) {
                             counts << last - first + 1;
                             for (int row = first; row <= last; ++row)
                                 names << model->index(row, 0).data().toString();
                         });
    }
    QList<int> counts;
    QStringList names;
};

// A 2 ms timer on the window's thread: the longest time between two of its ticks is the
// longest the window did not answer.
class Heartbeat final
{
public:
    Heartbeat()
    {
        m_timer.setInterval(2);
        QObject::connect(&m_timer, &QTimer::timeout, &m_timer, [this] {
            const qint64 now = m_clock.elapsed();
            m_longestGap = std::max(m_longestGap, now - m_last);
            m_last = now;
        });
        m_clock.start();
        m_timer.start();
    }
    // The longest gap in milliseconds, once the event loop has run again.
    qint64 longestGap()
    {
        QTest::qWait(10);
        return m_longestGap;
    }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_last = 0;
    qint64 m_longestGap = 0;
};

// Far longer than the window ever waits for a volume (windowWaitBound), shorter than the time a
// list gives a drive's root to answer: a gap below it shows that the window did not wait for a
// folder that does not answer, which holds out ten seconds.
constexpr qint64 boundedGap = folders::diskAnswerBound.count();

// A parent that counts the Enter presses its children leave to it.
class EnterCounter final : public QWidget
{
public:
    int enters = 0;

protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
            ++enters;
    }
};

} // namespace

class TestFileLists : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void selectedFilePath_data();
    void selectedFilePath();
    void selectedFilePathOfAList();

    void drivesInMountTable_data();
    void drivesInMountTable();
    void driveHolding_data();
    void driveHolding();
    void drivesOfThisMachine();
    void drivesReadThroughTheSystemInterface();
    void driveListChoosesAndRaisesChange();
    void driveThatCannotBeReadIsNotPicked();
    void driveThatDoesNotAnswerIsNotPicked();

    void directoryListStartsAtCurrentDirectory();
    void settingThePathRaisesChangeNested_data();
    void settingThePathRaisesChangeNested();
    void openingEntries_data();
    void openingEntries();
    void drivesKeepTheirDirectories();
    void folderRemovedWhileShown();
    void folderOnAVolumeThatDoesNotAnswer_data();
    void folderOnAVolumeThatDoesNotAnswer();
    void lateAnswerForAFolderLeftIsDropped();

    void fileListPattern_data();
    void fileListPattern();
    void fileListSortsWithoutCase();
    void fileListPath_data();
    void fileListPath();
    void fileListSelection();

    void unreadableFolder();
    void readerListsEveryEntry_data();
    void readerListsEveryEntry();
    void folderThatCannotBeRead_data();
    void folderThatCannotBeRead();

    void inputAnsweredWhileALargeFolderFills();
    void batches_data();
    void batches();
    void anotherFolderMidFillShowsNoOldRows();
    void directoryChangeNestedWhileTheFilesFill();
    void driveChangeMovesBothLists();
    void filesComingAndGoingWhileShown_data();
    void filesComingAndGoingWhileShown();
    void nothingHighlightedUntilTheFirstDown_data();
    void nothingHighlightedUntilTheFirstDown();
    void clickOnTheSelectedFileIsAClick();
    void folderThatNeverRestsIsShownCurrent();
    void nameTableSorts_data();
    void nameTableSorts();
    void nameTableSortsNamesOfOneKey();
    void executablesAmongManyFiles_data();
    void executablesAmongManyFiles();

    void watchingAFolderThatDoesNotAnswer();
    void folderGoneOnAVolumeThatDoesNotAnswer();
    void changedNameOnAVolumeThatDoesNotAnswer();
    void mountPointThatDoesNotAnswer();
    void folderFillsBesideReadsThatDoNotAnswer_data();
    void foldersWithLinksIntoAShareThatDoesNotAnswer();
    void linkIntoAShareThatDoesNotAnswerComesWhileShown();
    void questionsLeaveTheSystemInterfaceBeforeItGoes();
    void folderFillsBesideReadsThatDoNotAnswer();
    void entryWhoseStatusFails_data();
    void entryWhoseStatusFails();

    // Where the directory list stands, and the folder watch.
    void currentDirectoryShownUnderItsParent_data();
    void currentDirectoryShownUnderItsParent();
    void answerDroppedWhileItsCallIsQueued();
    void twoQuickFolderChangesWatchOnlyTheLast();
    void listMatchesTheFolderAfterTheWatchOverflows_data();
    void listMatchesTheFolderAfterTheWatchOverflows();
};

void TestFileLists::selectedFilePath_data()
{
    // clang-format off
    QTest::addColumn<QString>("directory");
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QString>("path");
    QTest::newRow("file in a subfolder") << "/opt/tools"
                                         << "VIEW.EXE"
                                         << "/opt/tools/VIEW.EXE";
    QTest::newRow("file at the root") << "/"
                                      << "SETUP.EXE"
                                      << "/SETUP.EXE";
    QTest::newRow("no file selected") << "/opt/tools"
                                      << ""
                                      << "/opt/tools/";
    QTest::newRow("root with no file selected") << "/"
                                                << ""
                                                << "/";
    QTest::newRow("empty directory") << ""
                                     << ""
                                     << "/";
    QTest::newRow("directory given with its separator") << "/opt/tools/"
                                                        << "dolvu"
                                                        << "/opt/tools/dolvu";
    // In the double-byte code page the second byte of 表 and ソ is 5C hex, the backslash;
    // the test looks at characters, and the separator here is "/" in any case.
    QTest::newRow("folder ending in 表") << "/データ/表"
                                         << "SET1.LZH"
                                         << "/データ/表/SET1.LZH";
    QTest::newRow("folder ending in ソ") << "/opt/ソ"
                                         << ""
                                         << "/opt/ソ/";
    QTest::newRow("backslash is no separator here") << "/opt/a\\"
                                                    << "v"
                                                    << "/opt/a\\/v";
    // clang-format on
}

void TestFileLists::selectedFilePath()
{
    QFETCH(QString, directory);
    QFETCH(QString, fileName);
    QFETCH(QString, path);
    QCOMPARE(toolkit::SelectedFilePath(directory, fileName), path);
}

void TestFileLists::selectedFilePathOfAList()
{
    Scratch scratch;
    makeTree(scratch.root, {"tools/", "tools/VIEW.EXE"});
    toolkit::FileList list;
    list.setPattern("*.EXE");
    list.setPath(scratch.path("tools"));
    QCOMPARE(toolkit::SelectedFilePath(list), scratch.path("tools/"));
    showList(&list);
    test::clickRow(&list, "VIEW.EXE");
    QCOMPARE(toolkit::SelectedFilePath(list), scratch.path("tools/VIEW.EXE"));

    // At the root the path keeps its one separator, whatever the root holds.
    list.setPattern("*");
    list.setExecutablesOffered(true);
    list.setPath("/");
    QCOMPARE(list.path(), QStringLiteral("/"));
    QCOMPARE(toolkit::SelectedFilePath(list), QStringLiteral("/"));
    test::waitFilled(&list);
    if (list.model()->rowCount() > 0) {
        test::clickRow(&list, test::shownTexts(&list).first());
        QCOMPARE(toolkit::SelectedFilePath(list), "/" + list.fileName());
    }
}

void TestFileLists::drivesInMountTable_data()
{
    // clang-format off
    QTest::addColumn<QString>("table"); // "$" stands for the scratch folder
    QTest::addColumn<QStringList>("drives");
    QTest::newRow("empty table") << "" << QStringList{"/"};
    QTest::newRow("root alone") << "/dev/vda1 / ext4 rw,relatime 0 0" << QStringList{"/"};
    QTest::newRow("root listed last still comes first")
        << "/dev/sdb1 $/media/usb vfat rw 0 0\n/dev/vda1 / ext4 rw 0 0" << QStringList{"/", "$/media/usb"};
    QTest::newRow("pseudo file systems left out")
        << "proc $/media/p proc rw 0 0\nsysfs $/media/s sysfs rw 0 0\ncgroup2 $/media/c cgroup2 rw 0 0\n"
           "udev $/media/d devtmpfs rw 0 0\ntmpfs $/media/t tmpfs rw 0 0\n/dev/sdb1 $/media/usb vfat rw 0 0"
        << QStringList{"/", "$/media/usb"};
    QTest::newRow("system folders left out")
        << "proc /proc proc rw 0 0\nsysfs /sys sysfs rw 0 0\n/dev/vda2 /dev/shm ext4 rw 0 0\n"
           "/dev/vda3 /run ext4 rw 0 0\n/dev/vda4 /sys/fs/cgroup ext4 rw 0 0"
        << QStringList{"/"};
    QTest::newRow("escaped blank in a mount point")
        << "/dev/sdb1 $/media/my\\040stick vfat rw 0 0" << QStringList{"/", "$/media/my stick"};
    QTest::newRow("file bound into place left out") << "/dev/vda1 $/hostname ext4 rw 0 0" << QStringList{"/"};
    QTest::newRow("missing mount point left out") << "/dev/sdc1 $/media/gone ext4 rw 0 0" << QStringList{"/"};
    QTest::newRow("network volume taken without looking")
        << "server:/export $/net/share nfs4 rw 0 0" << QStringList{"/", "$/net/share"};
    QTest::newRow("sorted without regard to case, each once")
        << "/dev/sdb1 $/media/usb vfat rw 0 0\n/dev/sdc1 $/media/Backup ext4 rw 0 0\n"
           "/dev/sdb1 $/media/usb vfat rw 0 0\n/dev/sdd1 $/mnt/disk ext4 rw 0 0"
        << QStringList{"/", "$/media/Backup", "$/media/usb", "$/mnt/disk"};
    QTest::newRow("short and blank lines ignored") << "\n   \nnone\n/dev/sdb1 $/media/usb" << QStringList{"/"};
    // clang-format on
}

void TestFileLists::drivesInMountTable()
{
    QFETCH(QString, table);
    QFETCH(QStringList, drives);
    Scratch scratch;
    makeTree(scratch.root, {"media/usb/", "media/my stick/", "media/Backup/", "mnt/disk/", "hostname", "media/p/",
                            "media/s/", "media/c/", "media/d/", "media/t/"});
    table.replace("$", scratch.root);
    drives.replaceInStrings("$", scratch.root);
    // A mount point that has not told yet whether it is a folder counts as one meanwhile.
    QTRY_COMPARE(folders::drivesInMountTable(table.toUtf8()), drives);
}

void TestFileLists::driveHolding_data()
{
    // clang-format off
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("drive");
    const QStringList drives{"/", "/media/usb", "/media/usb/inner", "/mnt"};
    QTest::newRow("root itself") << "/"
                                 << "/";
    QTest::newRow("folder on the root volume") << "/usr/bin"
                                               << "/";
    QTest::newRow("mount point itself") << "/media/usb"
                                        << "/media/usb";
    QTest::newRow("folder on a volume") << "/media/usb/photos"
                                        << "/media/usb";
    QTest::newRow("volume mounted inside a volume") << "/media/usb/inner/x"
                                                    << "/media/usb/inner";
    QTest::newRow("name that only begins like a mount point") << "/media/usb2/x"
                                                              << "/";
    QTest::newRow("parent of a mount point") << "/media"
                                             << "/";
    // clang-format on
}

void TestFileLists::driveHolding()
{
    QFETCH(QString, path);
    QFETCH(QString, drive);
    QCOMPARE(folders::driveHolding(path, {"/", "/media/usb", "/media/usb/inner", "/mnt"}), drive);
}

void TestFileLists::drivesOfThisMachine()
{
    const QStringList drives = folders::mountedDrives();
    QVERIFY(!drives.isEmpty());
    QCOMPARE(drives.first(), QStringLiteral("/"));
    for (const QString& drive : drives) {
        QVERIFY2(!drive.startsWith("/proc") && !drive.startsWith("/sys") && !drive.startsWith("/dev/"),
                 qPrintable(drive));
        QVERIFY2(drive == "/" || !drive.endsWith('/'), qPrintable(drive));
    }
    toolkit::DriveList list;
    QCOMPARE(list.drives(), drives);
    QCOMPARE(list.drive(), folders::driveHolding(QDir::currentPath(), drives));
    QVERIFY(!list.isEditable());
}

void TestFileLists::drivesReadThroughTheSystemInterface()
{
    // The machine's own table names the root volume.
    const QList<platform::Mount> mounts = platform::parseMountTable(platform::posixSystem().mountTable());
    QVERIFY(std::any_of(mounts.begin(), mounts.end(),
                        [](const platform::Mount& mount) { return mount.mountPoint == "/"; }));

    Scratch scratch;
    makeTree(scratch.root, {"usb/"});
    {
        test::FaultInjectingSystem system;
        system.setMountTable("/dev/sdb1 " + QFile::encodeName(scratch.path("usb")) + " vfat rw 0 0\n");
        QCOMPARE(folders::mountedDrives(), (QStringList{"/", scratch.path("usb")}));
        toolkit::DriveList list;
        QCOMPARE(list.drives(), (QStringList{"/", scratch.path("usb")}));
        // A table that cannot be read leaves the root alone.
        system.setMountTable({});
        QCOMPARE(folders::mountedDrives(), QStringList{"/"});
    }
    // The machine's table again once the interface is put back.
    QCOMPARE(folders::mountedDrives(), folders::drivesInMountTable(platform::posixSystem().mountTable()));
}

void TestFileLists::driveListChoosesAndRaisesChange()
{
    Scratch scratch;
    makeTree(scratch.root, {"vol1/", "vol2/work/"});
    MountTable table({{"vfat", scratch.path("vol1")}, {"ext4", scratch.path("vol2")}});
    CurrentDirectory current(scratch.path("vol2/work"));
    toolkit::DriveList list;
    QCOMPARE(list.drives(), (QStringList{"/", scratch.path("vol1"), scratch.path("vol2")}));
    QCOMPARE(list.drive(), scratch.path("vol2")); // the volume holding the current directory

    // Each pick of the user's raises change(), with the drive already chosen, once its root has
    // answered.
    auto drive = [&] { return list.drive(); };
    QCOMPARE(seenDuring(&list, &toolkit::DriveList::change, drive, [&] { test::pickItem(&list, 0); }),
             QStringList{"/"});
    QCOMPARE(seenDuring(&list, &toolkit::DriveList::change, drive, [&] { pressOnDrives(&list, Qt::Key_Down); }),
             QStringList{scratch.path("vol1")});
    QCOMPARE(seenDuring(&list, &toolkit::DriveList::change, drive, [&] { pressOnDrives(&list, Qt::Key_End); }),
             QStringList{scratch.path("vol2")});
}

void TestFileLists::driveThatCannotBeReadIsNotPicked()
{
    Scratch scratch;
    makeTree(scratch.root, {"vol1/", "nodisk/"});
    MountTable table({{"vfat", scratch.path("nodisk")}, {"ext4", scratch.path("vol1")}});
    table.system.denyFolder(QFile::encodeName(scratch.path("nodisk")));

    CurrentDirectory current(scratch.path("vol1"));
    toolkit::DriveList list;
    QCOMPARE(list.drives(), (QStringList{"/", scratch.path("nodisk"), scratch.path("vol1")}));
    QCOMPARE(list.drive(), scratch.path("vol1"));
    QSignalSpy changes(&list, &toolkit::DriveList::change);
    pressOnDrives(&list, Qt::Key_Up); // onto the drive that cannot be read
    QCOMPARE(changes.size(), 0);
    QCOMPARE(list.drive(), scratch.path("vol1"));
    pressOnDrives(&list, Qt::Key_Home); // past it, onto the root
    QCOMPARE(changes.size(), 1);
    QCOMPARE(list.drive(), QStringLiteral("/"));
}

// A drive whose root does not answer (a share whose server is gone) is not picked: the window
// does not wait for it; the list shows it picked, busy and taking no other pick, for a bounded
// time, then beeps and goes back. Picked again while it still has not answered, it goes back at
// once; once it answers, it is picked as any other.
void TestFileLists::driveThatDoesNotAnswerIsNotPicked()
{
    Scratch scratch;
    makeTree(scratch.root, {"vol1/", "share/docs/"});
    MountTable table({{"nfs4", scratch.path("share")}, {"ext4", scratch.path("vol1")}});
    CurrentDirectory current(scratch.path("vol1"));
    toolkit::DriveList list;
    QCOMPARE(list.drives(), (QStringList{"/", scratch.path("share"), scratch.path("vol1")}));
    QStringList seen;
    QObject::connect(&list, &toolkit::DriveList::change, &list, [&] { seen << list.drive(); });

    test::FolderThatDoesNotAnswer gone(scratch.path("share"));
    Heartbeat heartbeat;
    QTest::keyClick(&list, Qt::Key_Up); // onto the share: looked at off the window's thread
    QCOMPARE(list.drive(), scratch.path("share"));
    QVERIFY(list.isAsking());
    QCOMPARE(list.cursor().shape(), Qt::BusyCursor);
    QTest::keyClick(&list, Qt::Key_Up); // no other pick meanwhile
    QCOMPARE(list.drive(), scratch.path("share"));
    QTRY_COMPARE(list.drive(), scratch.path("vol1")); // its time up: back
    QVERIFY(!list.isAsking());
    QCOMPARE(list.cursor().shape(), Qt::ArrowCursor);
    QTest::keyClick(&list, Qt::Key_Up); // again, its first answer still out: back at once
    QCOMPARE(list.drive(), scratch.path("vol1"));
    QVERIFY(!list.isAsking());
    const qint64 longestGap = heartbeat.longestGap();
    QVERIFY2(longestGap < boundedGap, qPrintable(QString::number(longestGap)));
    QCOMPARE(seen, QStringList());

    gone.release();
    // Picked, change() raised, once the late answer is in.
    QElapsedTimer waiting;
    waiting.start();
    for (pressOnDrives(&list, Qt::Key_Up); seen.isEmpty() && waiting.elapsed() < test::eventWaitMs;
         pressOnDrives(&list, Qt::Key_Up))
        QTest::qWait(10);
    QCOMPARE(seen, QStringList{scratch.path("share")});
    QCOMPARE(list.drive(), scratch.path("share"));
}

void TestFileLists::directoryListStartsAtCurrentDirectory()
{
    Scratch scratch;
    makeTree(scratch.root, {"start/beta/", "start/Alpha/", "start/alpha2/", "start/.hidden/", "start/gamma>beta",
                            "start/file", "start/broken>nowhere", "start/beta/deeper/"});
    CurrentDirectory current(scratch.path("start"));
    toolkit::DirectoryList list;
    QCOMPARE(list.path(), scratch.path("start"));
    test::waitFilled(&list);
    QCOMPARE(test::subdirectories(&list), (QStringList{"Alpha", "alpha2", "beta", "gamma"}));

    // The chain from the root down, each one step further in, then the subdirectories.
    QStringList chain{"/"};
    chain << scratch.root.split('/', Qt::SkipEmptyParts) << "start";
    QCOMPARE(test::shownTexts(&list), chain + test::subdirectories(&list));
    const QAbstractItemModel* model = list.model();
    for (int row = 0; row < model->rowCount(); ++row) {
        const int depth = row < chain.size() ? row : int(chain.size());
        QCOMPARE(model->index(row, 0).data(toolkit::DirectoryList::depthRole).toInt(), depth);
    }
    QCOMPARE(model->index(0, 0).data(toolkit::DirectoryList::pathRole).toString(), QStringLiteral("/"));
    QCOMPARE(model->index(int(chain.size()) - 1, 0).data(toolkit::DirectoryList::pathRole).toString(),
             scratch.path("start"));
    QCOMPARE(model->index(int(chain.size()), 0).data(toolkit::DirectoryList::pathRole).toString(),
             scratch.path("start/Alpha"));
    QCOMPARE(list.currentIndex().row(), int(chain.size()) - 1); // the current directory is highlighted
}

void TestFileLists::settingThePathRaisesChangeNested_data()
{
    // clang-format off
    QTest::addColumn<QString>("given");
    QTest::addColumn<QString>("shown"); // "" when the list stays where it is
    QTest::newRow("subfolder") << "$/a/b"
                               << "$/a/b";
    QTest::newRow("with a trailing separator") << "$/a/b/"
                                               << "$/a/b";
    QTest::newRow("with dots") << "$/a/b/../b/./"
                               << "$/a/b";
    QTest::newRow("relative to the current directory") << "b"
                                                       << "$/a/b";
    QTest::newRow("missing folder: nearest parent") << "$/a/b/gone/deeper"
                                                    << "$/a/b";
    QTest::newRow("file: its folder") << "$/a/b/file"
                                      << "$/a/b";
    QTest::newRow("the same folder: no change") << "$/a"
                                                << "";
    QTest::newRow("the same folder spelt otherwise: no change") << "$/a/"
                                                                << "";
    QTest::newRow("root spelt as a folder") << "/."
                                            << "/";
    // clang-format on
}

void TestFileLists::settingThePathRaisesChangeNested()
{
    QFETCH(QString, given);
    QFETCH(QString, shown);
    Scratch scratch;
    makeTree(scratch.root, {"a/b/", "a/b/file"});
    given.replace("$", scratch.root);
    shown.replace("$", scratch.root);
    CurrentDirectory current(scratch.path("a"));
    toolkit::DirectoryList list;
    QStringList seen;
    QObject::connect(&list, &toolkit::DirectoryList::change, &list, [&] { seen << list.path(); });
    list.setPath(given);
    const QStringList raised = seen;
    const QString asked = QDir::cleanPath(QDir::current().absoluteFilePath(given));
    const bool late = settle(&list);
    QCOMPARE(raised, shown.isEmpty() ? QStringList() : QStringList{late ? asked : shown});
    if (late && asked != shown && !shown.isEmpty())
        QCOMPARE(seen, (QStringList{asked, shown}));
    else
        QCOMPARE(seen, raised);
    QCOMPARE(list.path(), shown.isEmpty() ? scratch.path("a") : shown);
}

void TestFileLists::openingEntries_data()
{
    // clang-format off
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("shown");
    QTest::newRow("double-click a subfolder") << "double-click sub"
                                              << "$/top/mid/sub";
    QTest::newRow("double-click a folder of the chain") << "double-click top"
                                                        << "$/top";
    QTest::newRow("double-click the root") << "double-click /"
                                           << "/";
    QTest::newRow("arrow down and Enter") << "down enter"
                                          << "$/top/mid/sub";
    QTest::newRow("arrow up and keypad Enter") << "up keypad-enter"
                                               << "$/top";
    QTest::newRow("double-click the current folder") << "double-click mid"
                                                     << "";
    QTest::newRow("single click only highlights") << "click sub"
                                                  << "";
    // clang-format on
}

void TestFileLists::openingEntries()
{
    QFETCH(QString, how);
    QFETCH(QString, shown);
    Scratch scratch;
    makeTree(scratch.root, {"top/mid/sub/", "top/mid/zzz/"});
    shown.replace("$", scratch.root);
    CurrentDirectory current(scratch.path("top/mid"));
    EnterCounter parent;
    auto* list = new toolkit::DirectoryList(&parent);
    list->setGeometry(0, 0, 240, 400);
    showList(&parent);
    test::waitFilled(list);
    list->setFocus();
    QSignalSpy changes(list, &toolkit::DirectoryList::change);

    const QString target = how.section(' ', 1);
    if (how.startsWith("double-click"))
        test::doubleClickRow(list, target);
    else if (how.startsWith("click"))
        test::clickRow(list, target);
    else if (how == "down enter")
        QTest::keyClick(list, Qt::Key_Down);
    else if (how == "up keypad-enter")
        QTest::keyClick(list, Qt::Key_Up);
    if (how.endsWith("keypad-enter"))
        QTest::keyClick(list, Qt::Key_Enter, Qt::KeypadModifier);
    else if (how.endsWith("enter"))
        QTest::keyClick(list, Qt::Key_Return);

    QCOMPARE(changes.size(), shown.isEmpty() ? 0 : 1);
    QCOMPARE(list->path(), shown.isEmpty() ? scratch.path("top/mid") : shown);
    QCOMPARE(parent.enters, 0); // an Enter that opened an entry is not the form's

    // Enter on the current directory itself is left to the form (its default button).
    list->setCurrentIndex(rowNamed(list, list->path() == "/" ? "/" : QFileInfo(list->path()).fileName()));
    QTest::keyClick(list, Qt::Key_Return);
    QCOMPARE(parent.enters, 1);
    QCOMPARE(changes.size(), shown.isEmpty() ? 0 : 1);
}

void TestFileLists::drivesKeepTheirDirectories()
{
    Scratch scratch;
    makeTree(scratch.root, {"work/", "elsewhere/", "vol1/sub/"});
    MountTable table({{"vfat", scratch.path("vol1")}});
    CurrentDirectory current(scratch.path("work"));
    const QString vol1 = scratch.path("vol1");
    toolkit::DirectoryList list;

    list.setPath("/"); // the volume holding the current directory starts there
    QCOMPARE(list.path(), scratch.path("work"));
    list.setPath(vol1); // any other volume at its root
    QCOMPARE(list.path(), vol1);
    list.setPath(scratch.path("vol1/sub"));
    list.setPath("/");
    QCOMPARE(list.path(), scratch.path("work"));
    list.setPath(scratch.path("elsewhere"));
    list.setPath(vol1); // then each at the last directory shown on it
    QCOMPARE(list.path(), scratch.path("vol1/sub"));
    list.setPath("/");
    QCOMPARE(list.path(), scratch.path("elsewhere"));
    list.setPath("/."); // the root itself, spelt as a folder
    QCOMPARE(list.path(), QStringLiteral("/"));
    list.setPath(vol1 + "/"); // a volume's root, likewise
    QCOMPARE(list.path(), vol1);
    list.setPath(scratch.path("vol1/sub"));
    list.setPath("/");

    // A drive's directory that has vanished gives way to its nearest parent.
    QVERIFY(QDir(scratch.path("vol1/sub")).removeRecursively());
    QSignalSpy changes(&list, &toolkit::DirectoryList::change);
    list.setPath(vol1);
    const bool late = settle(&list);
    QCOMPARE(list.path(), vol1);
    QCOMPARE(changes.size(), late ? 2 : 1);

    // Each list keeps its own: a new one starts again at the current directory.
    toolkit::DirectoryList another;
    another.setPath(vol1);
    QCOMPARE(another.path(), vol1);
    another.setPath("/");
    QCOMPARE(another.path(), scratch.path("work"));
}

void TestFileLists::folderRemovedWhileShown()
{
    Scratch scratch;
    makeTree(scratch.root, {"a/b/c/"});
    toolkit::DirectoryList list;
    list.setPath(scratch.path("a/b/c"));
    showList(&list);
    QSignalSpy changes(&list, &toolkit::DirectoryList::change);

    QVERIFY(QDir().mkdir(scratch.path("a/b/c/new")));
    QTRY_COMPARE(test::subdirectories(&list), QStringList{"new"});
    QCOMPARE(changes.size(), 0);

    QVERIFY(QDir(scratch.path("a/b")).removeRecursively());
    QTRY_COMPARE(list.path(), scratch.path("a"));
    QCOMPARE(changes.size(), 1);
    QCOMPARE(test::subdirectories(&list), QStringList());
}

void TestFileLists::folderOnAVolumeThatDoesNotAnswer_data()
{
    QTest::addColumn<QString>("given");
    QTest::addColumn<QString>("settled"); // where the list ends once the volume answers
    QTest::newRow("folder looked at before: shown at once") << "share/docs"
                                                            << "share/docs";
    QTest::newRow("folder moved away: as given, then its parent") << "share/old"
                                                                  << "share";
    QTest::newRow("folder never there: as given, then its nearest parent") << "share/never/deeper"
                                                                           << "share";
}

// A path set on a volume that does not answer: the window waits for it a bounded time, the
// path is set at once and change() raised inside the setter, as always; a folder the volume
// cannot tell about yet is listed, or gives way to its nearest parent, once it answers.
void TestFileLists::folderOnAVolumeThatDoesNotAnswer()
{
    QFETCH(QString, given);
    QFETCH(QString, settled);
    Scratch scratch;
    makeTree(scratch.root, {"share/docs/inner/", "share/old/", "elsewhere/"});
    QVERIFY(QDir().rename(scratch.path("share/old"), scratch.path("moved")));
    // The rows a directory list shows for `folder`: its chain from the root, then `under`.
    const auto rowsOf = [&](const QString& folder, const QStringList& under) {
        return QStringList{"/"} + scratch.path(folder).split('/', Qt::SkipEmptyParts) + under;
    };
    toolkit::DirectoryList list;
    list.setPath(scratch.path("elsewhere"));
    test::waitFilled(&list);
    test::FolderThatDoesNotAnswer gone(scratch.path("share"));

    Heartbeat heartbeat;
    QStringList seen;
    QObject::connect(&list, &toolkit::DirectoryList::change, &list, [&] { seen << list.path(); });
    list.setPath(scratch.path(given));
    QCOMPARE(seen, QStringList{scratch.path(given)});
    QCOMPARE(list.path(), scratch.path(given));
    const bool answered = given == settled;
    if (answered) {
        test::waitFilled(&list);
        QCOMPARE(test::shownTexts(&list), rowsOf(given, {"inner"}));
    } else {
        QTest::qWait(int(2 * folders::diskAnswerBound.count())); // the volume still silent
        QVERIFY(list.isFilling());
        QCOMPARE(list.cursor().shape(), Qt::BusyCursor);
        QCOMPARE(test::shownTexts(&list), rowsOf(given, {})); // its chain, nothing under it
        QCOMPARE(list.path(), scratch.path(given));
    }
    const qint64 longestGap = heartbeat.longestGap();
    QVERIFY2(longestGap < boundedGap, qPrintable(QString::number(longestGap)));

    gone.release();
    test::waitFilled(&list);
    QCOMPARE(list.path(), scratch.path(settled));
    const QStringList changes =
        answered ? QStringList{scratch.path(given)} : QStringList{scratch.path(given), scratch.path(settled)};
    QCOMPARE(seen, changes);
    QCOMPARE(test::shownTexts(&list), rowsOf(settled, {answered ? "inner" : "docs"}));
    QCOMPARE(list.cursor().shape(), Qt::ArrowCursor);
}

// The user goes elsewhere before the volume answers: its late answer moves nothing.
void TestFileLists::lateAnswerForAFolderLeftIsDropped()
{
    Scratch scratch;
    makeTree(scratch.root, {"share/docs/", "elsewhere/inner/"});
    toolkit::DirectoryList list;
    test::FolderThatDoesNotAnswer gone(scratch.path("share"));
    QStringList seen;
    QObject::connect(&list, &toolkit::DirectoryList::change, &list, [&] { seen << list.path(); });
    list.setPath(scratch.path("share/never"));
    list.setPath(scratch.path("elsewhere"));
    test::waitFilled(&list);
    QCOMPARE(list.cursor().shape(), Qt::ArrowCursor);

    gone.release();
    QTest::qWait(int(2 * folders::diskAnswerBound.count())); // time for the late answer to come
    QCOMPARE(list.path(), scratch.path("elsewhere"));
    QCOMPARE(seen, (QStringList{scratch.path("share/never"), scratch.path("elsewhere")}));
    QVERIFY(!list.isFilling());
    QCOMPARE(test::shownTexts(&list).last(), QStringLiteral("inner"));
}

void TestFileLists::fileListPattern_data()
{
    // clang-format off
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<bool>("executables");
    QTest::addColumn<QStringList>("listed");
    QTest::newRow("*.EXE matches any case")
        << "*.EXE" << false << QStringList{"link.exe", "Setup.Exe", "VIEW.EXE", "view2.exe"};
    QTest::newRow("*.EXE with executables")
        << "*.EXE" << true << QStringList{"link.exe", "script.sh", "Setup.Exe", "tool", "VIEW.EXE", "view2.exe"};
    QTest::newRow("data files") << "*.cnf;*.lzh" << false << QStringList{"a.cnf", "b.CNF", "SET1.LZH"};
    QTest::newRow("blanks around wildcards")
        << " *.cnf ; *.LZH ;" << false << QStringList{"a.cnf", "b.CNF", "SET1.LZH"};
    QTest::newRow("question mark is one character") << "?.cnf" << false << QStringList{"a.cnf", "b.CNF"};
    QTest::newRow("star alone") << "*" << false << QStringList{"a.cnf",      "b.CNF",     "data",     "link.exe",
                                                               "readme.txt", "script.sh", "SET1.LZH", "set1.lzh.bak",
                                                               "Setup.Exe",  "tool",      "VIEW.EXE", "view2.exe"};
    QTest::newRow("star dot star needs a dot")
        << "*.*" << false << QStringList{"a.cnf",    "b.CNF",        "link.exe",  "readme.txt", "script.sh",
                                         "SET1.LZH", "set1.lzh.bak", "Setup.Exe", "VIEW.EXE",   "view2.exe"};
    QTest::newRow("no pattern") << "" << false << QStringList();
    QTest::newRow("no pattern, executables") << "" << true << QStringList{"script.sh", "tool"};
    QTest::newRow("whole name only") << "view" << false << QStringList();
    // clang-format on
}

void TestFileLists::fileListPattern()
{
    QFETCH(QString, pattern);
    QFETCH(bool, executables);
    QFETCH(QStringList, listed);
    Scratch scratch;
    makeTree(scratch.root, {"VIEW.EXE", "view2.exe", "Setup.Exe", "readme.txt", ".hidden.exe", ".hiddentool*",
                            "folder.exe/", "link.exe>VIEW.EXE", "broken.exe>nowhere", "SET1.LZH", "a.cnf", "b.CNF",
                            "set1.lzh.bak", "tool*", "script.sh*", "data", "folderlink>folder.exe"});
    toolkit::FileList list;
    list.setPattern(pattern);
    list.setExecutablesOffered(executables);
    list.setPath(scratch.root);
    test::waitFilled(&list);
    QCOMPARE(test::shownTexts(&list), listed);
    QCOMPARE(list.model()->rowCount(), listed.size());
    QCOMPARE(list.listIndex(), -1);
    QCOMPARE(list.fileName(), QString());
    // What is shown is what is reported.
    showList(&list);
    QCOMPARE(test::shownTexts(&list), listed);
}

void TestFileLists::fileListSortsWithoutCase()
{
    Scratch scratch;
    makeTree(scratch.root, {"b.exe", "B.EXE", "a.EXE", "_x.exe", "10.exe", "9.exe", "Zed.exe", "ábc.exe"});
    toolkit::FileList list;
    list.setPattern("*.exe");
    list.setPath(scratch.root);
    test::waitFilled(&list);
    QCOMPARE(test::shownTexts(&list),
             (QStringList{"10.exe", "9.exe", "_x.exe", "a.EXE", "B.EXE", "b.exe", "Zed.exe", "ábc.exe"}));
}

void TestFileLists::fileListPath_data()
{
    // clang-format off
    QTest::addColumn<QString>("given");
    QTest::addColumn<QString>("reported");
    QTest::addColumn<QStringList>("listed");
    QTest::newRow("folder") << "$/a"
                            << "$/a" << QStringList{"x.exe"};
    QTest::newRow("trailing separator dropped") << "$/a/"
                                                << "$/a" << QStringList{"x.exe"};
    QTest::newRow("dots resolved") << "$/a/./../a"
                                   << "$/a" << QStringList{"x.exe"};
    QTest::newRow("relative to the current directory") << "a"
                                                       << "$/a" << QStringList{"x.exe"};
    QTest::newRow("root keeps its separator") << "/"
                                              << "/" << QStringList{};
    QTest::newRow("missing folder lists nothing") << "$/gone"
                                                  << "$/gone" << QStringList{};
    // clang-format on
}

void TestFileLists::fileListPath()
{
    QFETCH(QString, given);
    QFETCH(QString, reported);
    QFETCH(QStringList, listed);
    Scratch scratch;
    makeTree(scratch.root, {"a/", "a/x.exe"});
    given.replace("$", scratch.root);
    reported.replace("$", scratch.root);
    CurrentDirectory current(scratch.root);
    toolkit::FileList list;
    list.setPattern("*.exe");
    list.setPath(given);
    QCOMPARE(list.path(), reported);
    test::waitFilled(&list);
    if (reported != "/") // the root's files are the machine's
        QCOMPARE(test::shownTexts(&list), listed);
}

void TestFileLists::fileListSelection()
{
    Scratch scratch;
    makeTree(scratch.root, {"one.exe", "two.exe", "three.exe", "sub/", "sub/four.exe"});
    CurrentDirectory current(scratch.root);
    toolkit::FileList list;
    list.setPattern("*.exe");
    QCOMPARE(list.path(), scratch.root);
    test::waitFilled(&list);
    QCOMPARE(test::shownTexts(&list), (QStringList{"one.exe", "three.exe", "two.exe"}));
    showList(&list);
    list.setFocus();
    const auto name = [&] { return list.fileName(); };

    // The user's click selects first, then raises click().
    QCOMPARE(seenDuring(&list, &toolkit::FileList::click, name, [&] { test::clickRow(&list, "three.exe"); }),
             QStringList{"three.exe"});
    QCOMPARE(list.listIndex(), 1);
    QCOMPARE(seenDuring(&list, &toolkit::FileList::click, name, [&] { QTest::keyClick(&list, Qt::Key_Down); }),
             QStringList{"two.exe"});
    // Ctrl+click cannot take the selection away; on the file selected it is a click again.
    QCOMPARE(seenDuring(&list, &toolkit::FileList::click, name,
                        [&] { test::clickRow(&list, "two.exe", Qt::ControlModifier); }),
             QStringList{"two.exe"});
    QCOMPARE(list.fileName(), QStringLiteral("two.exe"));

    // Setting the path, the same one included, relists with nothing selected and raises nothing.
    QCOMPARE(seenDuring(&list, &toolkit::FileList::click, name, [&] { list.setPath(scratch.root); }), QStringList());
    QCOMPARE(list.listIndex(), -1);
    QCOMPARE(list.fileName(), QString());
    QVERIFY(list.selectionModel()->selectedIndexes().isEmpty());
    test::waitFilled(&list);
    test::clickRow(&list, "two.exe");
    QCOMPARE(seenDuring(&list, &toolkit::FileList::click, name, [&] { list.setPath("sub"); }), QStringList());
    test::waitFilled(&list);
    QCOMPARE(test::shownTexts(&list), QStringList{"four.exe"});
    QCOMPARE(list.fileName(), QString());

    // Changing the pattern or the executables setting also drops the selection.
    test::clickRow(&list, "four.exe");
    QCOMPARE(list.fileName(), QStringLiteral("four.exe"));
    list.setPattern("*.EXE");
    QCOMPARE(list.fileName(), QString());
    test::clickRow(&list, "four.exe");
    QCOMPARE(list.fileName(), QStringLiteral("four.exe"));
    list.setExecutablesOffered(true);
    QCOMPARE(list.fileName(), QString());
}

void TestFileLists::unreadableFolder()
{
    Scratch scratch;
    makeTree(scratch.root, {"locked/inner/", "locked/x.exe", "open/"});
    test::FaultInjectingSystem system;
    system.denyFolder(QFile::encodeName(scratch.path("locked")));

    toolkit::DirectoryList directories;
    QSignalSpy changes(&directories, &toolkit::DirectoryList::change);
    directories.setPath(scratch.path("locked"));
    QCOMPARE(directories.path(), scratch.path("locked"));
    QCOMPARE(test::subdirectories(&directories), QStringList());
    QCOMPARE(changes.size(), 1);
    showList(&directories);
    test::doubleClickRow(&directories, "locked"); // opening it again changes nothing
    QCOMPARE(directories.path(), scratch.path("locked"));
    QCOMPARE(changes.size(), 1);

    // What lies inside it cannot even be looked at: the list stays on the folder itself.
    directories.setPath(scratch.path("locked/inner"));
    settle(&directories);
    QCOMPARE(directories.path(), scratch.path("locked"));

    toolkit::FileList files;
    files.setPattern("*.exe");
    files.setExecutablesOffered(true);
    files.setPath(scratch.path("locked"));
    test::waitFilled(&files);
    QCOMPARE(files.model()->rowCount(), 0);
    QCOMPARE(toolkit::SelectedFilePath(files), scratch.path("locked/"));

    directories.setPath(scratch.path("open"));
    QCOMPARE(directories.path(), scratch.path("open"));
}

// The reader gives every entry of a folder once, with its kind, whether the entries fit one
// read of its buffer or take several.
void TestFileLists::readerListsEveryEntry_data()
{
    QTest::addColumn<int>("files");
    QTest::addColumn<int>("folders");
    QTest::addColumn<bool>("severalReads");
    // A name of 100 bytes takes a record of 120: fewer than 300 fit one buffer.
    const int perBuffer = int(folders::DirectoryReader::bufferSize / 120);
    QTest::newRow("empty folder") << 0 << 0 << false;
    QTest::newRow("a few entries, one read") << 3 << 2 << false;
    QTest::newRow("entries over several reads") << 3 * perBuffer << 10 << true;
}

void TestFileLists::readerListsEveryEntry()
{
    QFETCH(int, files);
    QFETCH(int, folders);
    QFETCH(bool, severalReads);
    Scratch scratch;
    QStringList entries{"folder/"};
    QStringList madeFiles;
    QStringList madeFolders;
    for (int i = 0; i < files + folders; ++i) {
        const QString name = QString::number(i).rightJustified(6, '0') + QString(94, 'n');
        (i < files ? madeFiles : madeFolders) << name;
        entries << "folder/" + name + (i < files ? "" : "/");
    }
    makeTree(scratch.root, entries);

    test::FaultInjectingSystem system;
    QStringList readFiles;
    QStringList readFolders;
    {
        folders::DirectoryReader reader(scratch.path("folder"));
        QVERIFY(reader.isOpen());
        while (reader.next()) {
            QVERIFY(reader.isDirectory() != reader.isRegularFile());
            (reader.isDirectory() ? readFolders : readFiles) << reader.name();
        }
        QVERIFY(!reader.failed());
    }
    readFiles.sort();
    readFolders.sort();
    QCOMPARE(readFiles, madeFiles);
    QCOMPARE(readFolders, madeFolders);
    // One read per bufferful, and the one that finds the end.
    QCOMPARE(system.folderReads() > 2, severalReads);
}

// A folder that cannot be opened, or whose entries cannot be read, is not readable, and its
// file list shows no rows; the folders read after it are read as before.
void TestFileLists::folderThatCannotBeRead_data()
{
    QTest::addColumn<int>("openError");
    QTest::addColumn<int>("readError");
    QTest::addColumn<bool>("opens");
    QTest::newRow("no permission to open it") << EACCES << 0 << false;
    QTest::newRow("too many files open") << EMFILE << 0 << false;
    QTest::newRow("a medium that cannot be read") << 0 << EIO << true;
}

void TestFileLists::folderThatCannotBeRead()
{
    QFETCH(int, openError);
    QFETCH(int, readError);
    QFETCH(bool, opens);
    Scratch scratch;
    makeTree(scratch.root, {"bad/", "bad/x.exe", "bad/inner/", "good/", "good/y.exe"});
    const QByteArray bad = QFile::encodeName(scratch.path("bad"));
    test::FaultInjectingSystem system;
    if (openError != 0)
        system.denyFolder(bad, openError);
    if (readError != 0)
        system.failFolderRead(bad, readError);

    {
        folders::DirectoryReader reader(scratch.path("bad"));
        QCOMPARE(reader.isOpen(), opens);
        QCOMPARE(reader.failed(), !opens);
        QVERIFY(!reader.next());
        QVERIFY(reader.failed());
    }
    QVERIFY(!folders::isReadableDirectory(scratch.path("bad")));
    QVERIFY(folders::isReadableDirectory(scratch.path("good")));

    toolkit::FileList files;
    files.setPattern("*.exe");
    files.setPath(scratch.path("bad"));
    test::waitFilled(&files);
    QCOMPARE(files.model()->rowCount(), 0);
    files.setPath(scratch.path("good"));
    test::waitFilled(&files);
    QCOMPARE(test::shownTexts(&files), QStringList{"y.exe"});
}

// A key press taken while a folder of 30,000 files is read: the window answers during the
// read, the list shows a busy cursor then, and the files come once it is over.
void TestFileLists::inputAnsweredWhileALargeFolderFills()
{
    Scratch scratch;
    makeTree(scratch.root, {"many/"});
    constexpr int count = 30000;
    makeMany(scratch.path("many"), count, "file", ".lzh", false);
    QWidget window;
    auto* list = new toolkit::FileList(&window);
    list->setGeometry(0, 0, 200, 200);
    auto* box = new QLineEdit(&window);
    box->setGeometry(0, 210, 200, 30);
    showList(&window);
    box->setFocus();
    test::waitFilled(list);

    list->setPattern("*.cnf;*.lzh");
    list->setPath(scratch.path("many"));
    QVERIFY(list->isFilling());
    QCOMPARE(list->cursor().shape(), Qt::BusyCursor);
    QCOMPARE(list->model()->rowCount(), 0);
    // Posted now, so it waits behind nothing the read hands back: taken while the list fills.
    bool fillingWhenTyped = false;
    QObject::connect(box, &QLineEdit::textEdited, list, [&] { fillingWhenTyped = list->isFilling(); });
    QCoreApplication::postEvent(box, new QKeyEvent(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, "a"));
    test::waitFilled(list);
    QCOMPARE(box->text(), QStringLiteral("a"));
    QVERIFY(fillingWhenTyped);
    QCOMPARE(list->model()->rowCount(), count);
    QCOMPARE(test::shownTexts(list).first(), QStringLiteral("file000000.lzh"));
    QCOMPARE(test::shownTexts(list).last(), QStringLiteral("file029999.lzh"));
    QCOMPARE(list->cursor().shape(), Qt::ArrowCursor);
}

void TestFileLists::batches_data()
{
    QTest::addColumn<int>("files");
    QTest::addColumn<QList<int>>("insertions");
    constexpr int batch = folders::FolderModel::batchSize;
    QTest::newRow("empty folder") << 0 << QList<int>{};
    QTest::newRow("one file") << 1 << QList<int>{1};
    QTest::newRow("exactly one batch") << batch << QList<int>{batch};
    QTest::newRow("one more than a batch") << batch + 1 << QList<int>{batch, 1};
}

// Rows arrive in batches, in their sorted order, each batch after the rows already shown.
void TestFileLists::batches()
{
    QFETCH(int, files);
    QFETCH(QList<int>, insertions);
    Scratch scratch;
    makeTree(scratch.root, {"files/", "files/skipped.txt"});
    makeMany(scratch.path("files"), files, "f", ".cnf", false);
    toolkit::FileList list;
    list.setPattern("*.cnf");
    list.setPath(scratch.root);
    test::waitFilled(&list);
    const Insertions inserted(list.model());
    QSignalSpy filled(&list, &toolkit::FileList::filled);
    list.setPath(scratch.path("files"));
    test::waitFilled(&list);
    QCOMPARE(inserted.counts, insertions);
    QCOMPARE(filled.size(), 1);
    QStringList sorted = inserted.names;
    std::sort(sorted.begin(), sorted.end());
    QCOMPARE(inserted.names, sorted); // the names differ only in digits
    QCOMPARE(inserted.names.size(), files);
}

// Another folder chosen while a large one is being read: none of the first folder's rows
// ever appears, in a file list or in a directory list.
void TestFileLists::anotherFolderMidFillShowsNoOldRows()
{
    Scratch scratch;
    makeTree(scratch.root, {"big/", "small/", "small/only.exe", "small/inner/"});
    makeMany(scratch.path("big"), 2 * folders::FolderModel::batchSize + 1, "old", ".exe", false);
    makeMany(scratch.path("big"), folders::FolderModel::batchSize + 1, "old", "", true);

    toolkit::FileList files;
    files.setPattern("*.exe");
    test::waitFilled(&files);
    const Insertions filesInserted(files.model());
    files.setPath(scratch.path("big"));
    QCoreApplication::processEvents(); // the read starts
    files.setPath(scratch.path("small"));
    test::waitFilled(&files);
    QCOMPARE(filesInserted.names, QStringList{"only.exe"});
    QCOMPARE(test::shownTexts(&files), QStringList{"only.exe"});

    toolkit::DirectoryList folders;
    test::waitFilled(&folders);
    const Insertions foldersInserted(folders.model());
    folders.setPath(scratch.path("big"));
    QCoreApplication::processEvents();
    folders.setPath(scratch.path("small"));
    test::waitFilled(&folders);
    QCOMPARE(foldersInserted.names, QStringList{"inner"});
    QCOMPARE(test::subdirectories(&folders), QStringList{"inner"});
}

// Linked as the dialogs link them: the directory list's change sets the file list's folder.
// Setting the directory list's path runs that step before returning, and what it reads is
// consistent at once, though the rows of both lists arrive later in batches.
void TestFileLists::directoryChangeNestedWhileTheFilesFill()
{
    Scratch scratch;
    makeTree(scratch.root, {"start/", "big/"});
    constexpr int count = 2 * folders::FolderModel::batchSize + 1;
    makeMany(scratch.path("big"), count, "data", ".lzh", false);
    makeMany(scratch.path("big"), folders::FolderModel::batchSize + 1, "sub", "", true);
    CurrentDirectory current(scratch.path("start"));
    toolkit::DriveList drives;
    toolkit::DirectoryList folders;
    toolkit::FileList files;
    files.setPattern("*.lzh");
    QStringList moves;
    toolkit::linkFileChooser(drives, folders, files, &files, [&] { moves << toolkit::SelectedFilePath(files); });
    test::waitFilled(&folders);
    test::waitFilled(&files);

    const QStringList seen = seenDuring(
        &folders, &toolkit::DirectoryList::change,
        [&] {
            return folders.path() + "|" + toolkit::SelectedFilePath(files) + "|" + QString::number(files.listIndex());
        },
        [&] { folders.setPath(scratch.path("big")); });
    QCOMPARE(seen, QStringList{scratch.path("big") + "|" + scratch.path("big/") + "|-1"});
    QCOMPARE(moves, QStringList{scratch.path("big/")});
    QCOMPARE(files.path(), scratch.path("big"));
    QVERIFY(files.isFilling());
    QVERIFY(folders.isFilling());
    test::waitFilled(&folders);
    test::waitFilled(&files);
    QCOMPARE(files.model()->rowCount(), count);
    QCOMPARE(test::subdirectories(&folders).size(), folders::FolderModel::batchSize + 1);
    QCOMPARE(toolkit::SelectedFilePath(files), scratch.path("big/"));
}

// A drive picked in a linked drive list moves the directory list to that drive and, nested,
// the file list with it; the form hears of both moves, the inner one first.
void TestFileLists::driveChangeMovesBothLists()
{
    Scratch scratch;
    makeTree(scratch.root, {"work/", "vol1/", "vol1/top.lzh"});
    MountTable table({{"vfat", scratch.path("vol1")}});
    CurrentDirectory current(scratch.path("work"));
    toolkit::DriveList drives;
    toolkit::DirectoryList folders;
    toolkit::FileList files;
    QStringList moves;
    toolkit::linkFileChooser(drives, folders, files, &files,
                             [&] { moves << folders.path() + "|" + toolkit::SelectedFilePath(files); });
    test::pickItem(&drives, int(drives.drives().indexOf(scratch.path("vol1"))));
    const QString moved = scratch.path("vol1") + "|" + scratch.path("vol1/");
    QCOMPARE(moves, (QStringList{moved, moved}));
    QCOMPARE(files.path(), scratch.path("vol1"));
    test::waitFilled(&files);
    QCOMPARE(test::shownTexts(&files), QStringList{"top.lzh"});

    // Back on the root: the directory list goes to the root's directory, the current one.
    moves.clear();
    test::pickItem(&drives, 0);
    QCOMPARE(files.path(), scratch.path("work"));
    QCOMPARE(moves.size(), 2);
}

void TestFileLists::filesComingAndGoingWhileShown_data()
{
    QTest::addColumn<int>("created"); // files "a000000.lzh"... sorted before the one selected
    QTest::newRow("one created: row by row") << 1;
    QTest::newRow("as many as are applied row by row") << folders::FolderModel::rowByRowChanges - 1;
    QTest::newRow("more than are applied row by row: one new layout") << 3 * folders::FolderModel::rowByRowChanges;
}

// Files created and removed while the list shows their folder appear and go in their
// places; the file selected stays selected, and nothing is raised.
void TestFileLists::filesComingAndGoingWhileShown()
{
    QFETCH(int, created);
    Scratch scratch;
    makeTree(scratch.root, {"old.lzh", "kept.lzh", "zz.lzh", "other.txt"});
    toolkit::FileList list;
    list.setPattern("*.lzh");
    list.setPath(scratch.root);
    showList(&list);
    test::waitFilled(&list);
    test::clickRow(&list, "kept.lzh");
    QSignalSpy clicks(&list, &toolkit::FileList::click);

    makeMany(scratch.root, created, "a", ".lzh", false);
    QVERIFY(QFile::remove(scratch.path("old.lzh")));
    makeTree(scratch.root, {"ignored.txt", ".hidden.lzh"});
    QStringList expected = manyNames(created, "a", ".lzh");
    expected << "kept.lzh"
             << "zz.lzh";
    QTRY_COMPARE(test::shownTexts(&list), expected);
    QCOMPARE(test::shownTexts(&list), expected);
    QCOMPARE(list.fileName(), QStringLiteral("kept.lzh"));
    QCOMPARE(list.listIndex(), created);
    QCOMPARE(clicks.size(), 0);
}

void TestFileLists::nothingHighlightedUntilTheFirstDown_data()
{
    QTest::addColumn<QStringList>("files");
    QTest::newRow("one file") << QStringList{"only.exe"};
    QTest::newRow("three files") << QStringList{"a.exe", "b.exe", "c.exe"};
}

// A list with nothing selected shows no row as current, and the first Down selects the
// first file, raising click().
void TestFileLists::nothingHighlightedUntilTheFirstDown()
{
    QFETCH(QStringList, files);
    Scratch scratch;
    makeTree(scratch.root, files);
    toolkit::FileList list;
    list.setPattern("*.exe");
    list.setPath(scratch.root);
    showList(&list);
    test::waitFilled(&list);
    list.activateWindow();
    list.setFocus(Qt::TabFocusReason);
    QTRY_VERIFY(list.hasFocus());
    QVERIFY(!list.currentIndex().isValid());
    QVERIFY(list.selectionModel()->selectedIndexes().isEmpty());
    QCOMPARE(seenDuring(
                 &list, &toolkit::FileList::click, [&] { return list.fileName(); },
                 [&] { QTest::keyClick(&list, Qt::Key_Down); }),
             QStringList{files.first()});
    QCOMPARE(list.listIndex(), 0);
}

// Every click on a file raises click(), on the file already selected too.
void TestFileLists::clickOnTheSelectedFileIsAClick()
{
    Scratch scratch;
    makeTree(scratch.root, {"one.exe", "two.exe"});
    toolkit::FileList list;
    list.setPattern("*.exe");
    list.setPath(scratch.root);
    showList(&list);
    const auto name = [&] { return list.fileName(); };
    QCOMPARE(seenDuring(&list, &toolkit::FileList::click, name, [&] { test::clickRow(&list, "two.exe"); }),
             QStringList{"two.exe"});
    QCOMPARE(seenDuring(&list, &toolkit::FileList::click, name, [&] { test::clickRow(&list, "two.exe"); }),
             QStringList{"two.exe"});
    QCOMPARE(seenDuring(&list, &toolkit::FileList::click, name, [&] { test::clickRow(&list, "one.exe"); }),
             QStringList{"one.exe"});
    // Below the last row is no file: nothing is clicked.
    QCOMPARE(seenDuring(&list, &toolkit::FileList::click, name,
                        [&] { QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, QPoint(5, 290)); }),
             QStringList());
    QCOMPARE(list.fileName(), QStringLiteral("one.exe"));
}

// A folder that gets a new file every 20 ms, 60 times: the list shows the new files while
// they keep coming, not only once the folder rests.
void TestFileLists::folderThatNeverRestsIsShownCurrent()
{
    Scratch scratch;
    toolkit::DirectoryList folders;
    folders.setPath(scratch.root);
    toolkit::FileList files;
    files.setPattern("*.lzh");
    files.setPath(scratch.root);
    showList(&files);
    test::waitFilled(&files);
    test::waitFilled(&folders);

    int made = 0;
    int filesShownAtTheLast = 0;
    qsizetype foldersShownAtTheLast = 0;
    QTimer maker;
    maker.setInterval(20);
    QObject::connect(&maker, &QTimer::timeout, &files, [&] {
        makeTree(scratch.root, {QString("new%1.lzh").arg(made, 2, 10, QChar('0')), QString("dir%1/").arg(made)});
        if (++made < 60)
            return;
        filesShownAtTheLast = files.model()->rowCount();
        foldersShownAtTheLast = test::subdirectories(&folders).size();
        maker.stop();
    });
    maker.start();
    QTRY_COMPARE_WITH_TIMEOUT(made, 60, test::eventWaitMs);
    QVERIFY2(filesShownAtTheLast >= 30, qPrintable(QString::number(filesShownAtTheLast)));
    QVERIFY2(foldersShownAtTheLast >= 30, qPrintable(QString::number(foldersShownAtTheLast)));
    QTRY_COMPARE(files.model()->rowCount(), 60);
    QTRY_COMPARE(test::subdirectories(&folders).size(), 60);
}

void TestFileLists::nameTableSorts_data()
{
    QTest::addColumn<int>("count");
    QTest::newRow("one slice") << 1000;
    QTest::newRow("exactly one slice") << 65536;
    QTest::newRow("one more than a slice") << 65537;
    QTest::newRow("five slices and a part, sorted on several threads") << 5 * 65536 + 123;
}

// The names a folder read gives, in any order, come out in the lists' order, each once,
// however many slices the sort takes.
void TestFileLists::nameTableSorts()
{
    QFETCH(int, count);
    // Names that share long beginnings, differ in case, and some beyond ASCII.
    const QStringList stems{"IMG_", "img_", "Set", "set", "データ", "Ärger", "a"};
    QStringList names;
    quint32 state = 12345;
    for (int i = 0; i < count; ++i) {
        state = state * 1103515245u + 12345u;
        names << stems[int(state >> 16) % stems.size()] + QString::number(state % 100000) + "_" + QString::number(i);
    }
    folders::NameTable table;
    for (const QString& name : std::as_const(names))
        table.append(name);
    table.sort();
    QCOMPARE(table.size(), qsizetype(count));
    QStringList sorted;
    for (qsizetype row = 0; row < table.size(); ++row)
        sorted << table.at(row).toString();
    QCOMPARE(sorted, folders::sortedWithoutCase(names));
    for (qsizetype row = 1; row < table.size(); ++row)
        QVERIFY2(folders::compareWithoutCase(table.at(row - 1), table.at(row)) < 0, qPrintable(sorted[row]));
}

// Names whose first eight characters are the same but for case, and short names that differ
// only in case: the table's order is the one compareWithoutCase gives.
void TestFileLists::nameTableSortsNamesOfOneKey()
{
    const QStringList names{"abcdefgh2", "ABC",       "abcdefgh",   "Abc",      "ABCDEFGH1", "abc",
                            "abcdefgh1", "ABCDEFGH0", "abcdefghij", "aBcDeFgH", "abcdefgH1", "abcdefgé"};
    folders::NameTable table;
    for (const QString& name : names)
        table.append(name);
    table.sort();
    QStringList sorted;
    for (qsizetype row = 0; row < table.size(); ++row)
        sorted << table.at(row).toString();
    QCOMPARE(sorted, folders::sortedWithoutCase(names));
    QCOMPARE(sorted.first(), QStringLiteral("ABC"));
}

void TestFileLists::executablesAmongManyFiles_data()
{
    QTest::addColumn<int>("others"); // plain files that match no wildcard
    constexpr int parallel = int(folders::FolderModel::parallelStatusCalls);
    QTest::newRow("a few, looked at on the reading thread") << 10;
    QTest::newRow("one short of the many looked at on several threads") << parallel - 4;
    QTest::newRow("many, looked at on several threads") << 2 * parallel + 1;
    QTest::newRow("many more, some looked at while the folder is read") << 10 * parallel;
}

// The files offered for their execute permission, found by their modes among many that
// match no wildcard, on whichever side of the parallel status calls.
void TestFileLists::executablesAmongManyFiles()
{
    QFETCH(int, others);
    Scratch scratch;
    makeTree(scratch.root, {"VIEW.EXE", "first*", "zlast*", "link>first", "folder/"});
    makeMany(scratch.root, others, "data", ".dat", false);
    QVERIFY(::chmod(QFile::encodeName(scratch.path("data000003.dat")).constData(), 0700) == 0);
    QVERIFY(::chmod(QFile::encodeName(scratch.path("data000004.dat")).constData(), 0610) == 0); // group only
    toolkit::FileList list;
    list.setPattern("*.EXE");
    list.setExecutablesOffered(true);
    list.setPath(scratch.root);
    test::waitFilled(&list);
    // Root may execute a file with any execute bit; another user only one with the owner's.
    const QStringList expected =
        ::geteuid() == 0 ? QStringList{"data000003.dat", "data000004.dat", "first", "link", "VIEW.EXE", "zlast"}
                         : QStringList{"data000003.dat", "first", "link", "VIEW.EXE", "zlast"};
    QCOMPARE(test::shownTexts(&list), expected);
}

// A file list set to a folder whose name its volume cannot look up for now: watching it would
// wait as long as reading it, and neither holds up the window. Once the volume answers, the
// folder is found missing and listed empty, and the list goes on as before.
void TestFileLists::watchingAFolderThatDoesNotAnswer()
{
    Scratch scratch;
    makeTree(scratch.root, {"share/docs/", "share/docs/a.cnf"});
    toolkit::FileList list;
    list.setPattern("*.cnf");
    list.setPath(scratch.path("share/docs"));
    showList(&list);
    test::waitFilled(&list);
    test::FolderThatDoesNotAnswer gone(scratch.path("share"));

    Heartbeat heartbeat;
    list.setPath(scratch.path("share/never"));
    QTest::qWait(int(2 * folders::diskAnswerBound.count())); // the volume still silent
    QVERIFY(list.isFilling());
    QCOMPARE(list.cursor().shape(), Qt::BusyCursor);
    QCOMPARE(test::shownTexts(&list), QStringList());
    const qint64 longestGap = heartbeat.longestGap();
    QVERIFY2(longestGap < boundedGap, qPrintable(QString::number(longestGap)));

    gone.release();
    test::waitFilled(&list);
    QCOMPARE(test::shownTexts(&list), QStringList());
    list.setPath(scratch.path("share/docs"));
    test::waitFilled(&list);
    QCOMPARE(test::shownTexts(&list), QStringList{"a.cnf"});
    makeTree(scratch.path("share/docs"), {"b.cnf"}); // watched again
    QTRY_COMPARE(test::shownTexts(&list), (QStringList{"a.cnf", "b.cnf"}));
}

// The folder shown is moved away while its volume stops answering: whether it is still there
// is asked off the window's thread, and once the volume answers its parent takes its place.
void TestFileLists::folderGoneOnAVolumeThatDoesNotAnswer()
{
    Scratch scratch;
    makeTree(scratch.root, {"share/docs/inner/"});
    toolkit::DirectoryList list;
    list.setPath(scratch.path("share/docs"));
    showList(&list);
    test::waitFilled(&list);
    QStringList seen;
    QObject::connect(&list, &toolkit::DirectoryList::change, &list, [&] { seen << list.path(); });

    // Told by the system now, taken by the list once the volume no longer answers.
    QVERIFY(QDir().rename(scratch.path("share/docs"), scratch.path("share/moved")));
    test::FolderThatDoesNotAnswer gone(scratch.path("share"));
    Heartbeat heartbeat;
    QTest::qWait(int(2 * folders::diskAnswerBound.count()));
    QCOMPARE(list.path(), scratch.path("share/docs"));
    const qint64 longestGap = heartbeat.longestGap();
    QVERIFY2(longestGap < boundedGap, qPrintable(QString::number(longestGap)));
    QCOMPARE(seen, QStringList());

    gone.release();
    QTRY_COMPARE(list.path(), scratch.path("share"));
    test::waitFilled(&list);
    QCOMPARE(seen, QStringList{scratch.path("share")});
    QCOMPARE(test::subdirectories(&list), QStringList{"moved"});
}

// A name that changes in the folder shown while its volume stops answering: it is looked at
// off the window's thread, and the rows follow once the volume answers.
void TestFileLists::changedNameOnAVolumeThatDoesNotAnswer()
{
    Scratch scratch;
    makeTree(scratch.root, {"docs/", "docs/a.cnf", "docs/kept.cnf"});
    toolkit::FileList list;
    list.setPattern("*.cnf");
    list.setPath(scratch.path("docs"));
    showList(&list);
    test::waitFilled(&list);

    QVERIFY(QFile::rename(scratch.path("docs/a.cnf"), scratch.path("docs/b.cnf")));
    test::FolderThatDoesNotAnswer gone(scratch.path("docs"));
    Heartbeat heartbeat;
    QTest::qWait(int(2 * folders::diskAnswerBound.count())); // the changes gathered, then asked about
    QCOMPARE(test::shownTexts(&list), (QStringList{"a.cnf", "kept.cnf"}));
    const qint64 longestGap = heartbeat.longestGap();
    QVERIFY2(longestGap < boundedGap, qPrintable(QString::number(longestGap)));

    gone.release();
    QTRY_COMPARE(test::shownTexts(&list), (QStringList{"b.cnf", "kept.cnf"}));
}

// A local volume's mount point that does not answer: the drive list does not wait for it and
// lists it meanwhile, but cannot pick it; once it answers that it is no folder, the open list
// leaves it out at once, as any such mount point, the drive chosen staying as it was.
void TestFileLists::mountPointThatDoesNotAnswer()
{
    Scratch scratch;
    makeTree(scratch.root, {"share/", "vol1/"});
    MountTable table({{"ext4", scratch.path("share/never")}, {"ext4", scratch.path("vol1")}});
    CurrentDirectory current(scratch.path("vol1"));
    test::FolderThatDoesNotAnswer gone(scratch.path("share"));
    Heartbeat heartbeat;
    toolkit::DriveList list; // asks whether the mount points are folders
    QCOMPARE(list.drives(), (QStringList{"/", scratch.path("share/never"), scratch.path("vol1")}));
    QCOMPARE(list.drive(), scratch.path("vol1"));
    QVERIFY(list.isAskingForMountPoints());
    QSignalSpy changes(&list, &toolkit::DriveList::change);
    pressOnDrives(&list, Qt::Key_Up); // onto the silent one
    QCOMPARE(list.drive(), scratch.path("vol1"));
    QCOMPARE(changes.size(), 0);
    QCOMPARE(folders::mountedDrives(), list.drives()); // asked once: no second question
    QVERIFY(list.isAskingForMountPoints());
    const qint64 longestGap = heartbeat.longestGap();
    QVERIFY2(longestGap < boundedGap, qPrintable(QString::number(longestGap)));

    gone.release(); // the answer comes: no folder there
    QTRY_VERIFY(!list.isAskingForMountPoints());
    QCOMPARE(list.drives(), (QStringList{"/", scratch.path("vol1")}));
    QCOMPARE(list.drive(), scratch.path("vol1"));
    QCOMPARE(changes.size(), 0);
    QCOMPARE(folders::mountedDrives(), list.drives());
}

void TestFileLists::folderFillsBesideReadsThatDoNotAnswer_data()
{
    QTest::addColumn<bool>("shareIsAVolume"); // else a folder of the volume the other folder is on
    QTest::addColumn<bool>("oneFolder");      // every read of the one folder, else of 50 folders in it
    QTest::addColumn<int>("stuckThreads");
    QTest::newRow("one folder read 50 times: one thread") << false << true << 1;
    QTest::newRow("50 folders of a volume of their own: the volume's threads")
        << true << false << folders::volumeThreadLimit;
}

// However many reads hang on a folder that does not answer, a folder elsewhere fills: the stuck
// reads hold up a bounded number of threads, of their own, which end once the folder answers.
void TestFileLists::folderFillsBesideReadsThatDoNotAnswer()
{
    QFETCH(bool, shareIsAVolume);
    QFETCH(bool, oneFolder);
    QFETCH(int, stuckThreads);
    constexpr int stuckReads = 50;
    Scratch scratch;
    makeTree(scratch.root, {"share/", "local/", "local/a.cnf", "local/b.cnf"});
    for (int i = 0; i < stuckReads; ++i)
        QVERIFY(QDir().mkpath(scratch.path("share/" + QString::number(i))));
    std::optional<MountTable> table;
    if (shareIsAVolume)
        table.emplace(std::initializer_list<MountTable::Volume>{{"nfs4", scratch.path("share")}});
    else
        table.emplace(QByteArray());
    QTRY_COMPARE(folders::diskThreads(), 0); // those of other tests done

    table->system.holdFolder(QFile::encodeName(scratch.path("share")), {});
    std::vector<std::unique_ptr<toolkit::FileList>> stuck;
    for (int i = 0; i < stuckReads; ++i) {
        stuck.push_back(std::make_unique<toolkit::FileList>());
        stuck.back()->setPattern("*.cnf");
        stuck.back()->setPath(scratch.path("share/" + QString::number(oneFolder ? 0 : i)));
        showList(stuck.back().get());
    }
    QTRY_COMPARE(folders::diskThreads(), stuckThreads);

    toolkit::FileList list;
    list.setPattern("*.cnf");
    list.setPath(scratch.path("local"));
    showList(&list);
    test::waitFilled(&list);
    QCOMPARE(test::shownTexts(&list), (QStringList{"a.cnf", "b.cnf"}));
    for (const auto& reading : stuck)
        QVERIFY(reading->isFilling());
    QTRY_COMPARE(folders::diskThreads(), stuckThreads);

    // Answering again: every read ends, and its thread with it.
    table->system.releaseHeldFolder();
    for (const auto& reading : stuck)
        test::waitFilled(reading.get());
    QTRY_COMPARE(folders::diskThreads(), 0);
}

// Eight folders, each with a link into a share that does not answer, on the volume of a live
// folder: the links' status calls wait on the share's own thread, so the eight folders fill
// (their links left out meanwhile) and so does the live folder; the links come in once the
// share answers.
void TestFileLists::foldersWithLinksIntoAShareThatDoesNotAnswer()
{
    Scratch scratch;
    makeTree(scratch.root, {"share/", "share/data/", "share/data/far.cnf", "local/", "local/a.cnf"});
    std::vector<std::unique_ptr<toolkit::FileList>> linking;
    for (int i = 0; i < folders::volumeThreadLimit; ++i) {
        const QString folder = "links" + QString::number(i);
        makeTree(scratch.root, {folder + '/', folder + "/own.cnf"});
        QVERIFY(QFile::link(scratch.path("share/data/far.cnf"), scratch.path(folder + "/far.cnf")));
    }
    MountTable table{{"nfs4", scratch.path("share")}};
    QTRY_COMPARE(folders::diskThreads(), 0); // those of other tests done
    table.system.holdFolder(QFile::encodeName(scratch.path("share")), {}, std::chrono::seconds(60));
    for (int i = 0; i < folders::volumeThreadLimit; ++i) {
        linking.push_back(std::make_unique<toolkit::FileList>());
        linking.back()->setPattern("*.cnf");
        linking.back()->setPath(scratch.path("links" + QString::number(i)));
        showList(linking.back().get());
    }

    toolkit::FileList list;
    list.setPattern("*.cnf");
    list.setPath(scratch.path("local"));
    showList(&list);
    test::waitFilled(&list);
    QCOMPARE(test::shownTexts(&list), QStringList{"a.cnf"});
    for (const auto& folder : linking) {
        test::waitFilled(folder.get());
        QCOMPARE(test::shownTexts(folder.get()), QStringList{"own.cnf"});
    }

    table.system.releaseHeldFolder();
    for (const auto& folder : linking)
        QTRY_COMPARE(test::shownTexts(folder.get()), (QStringList{"far.cnf", "own.cnf"}));
    QTRY_COMPARE(folders::diskThreads(), 0);
}

// A link into a share that does not answer, made in a folder shown, with a file beside it: the
// file comes at once, the link once the share answers.
void TestFileLists::linkIntoAShareThatDoesNotAnswerComesWhileShown()
{
    Scratch scratch;
    makeTree(scratch.root, {"share/", "share/data/", "share/data/far.cnf", "local/", "local/a.cnf"});
    MountTable table{{"nfs4", scratch.path("share")}};
    toolkit::FileList list;
    list.setPattern("*.cnf");
    list.setPath(scratch.path("local"));
    showList(&list);
    test::waitFilled(&list);
    table.system.holdFolder(QFile::encodeName(scratch.path("share")), {}, std::chrono::seconds(60));

    QVERIFY(QFile::link(scratch.path("share/data/far.cnf"), scratch.path("local/far.cnf")));
    makeTree(scratch.root, {"local/b.cnf"});
    QTRY_COMPARE(test::shownTexts(&list), (QStringList{"a.cnf", "b.cnf"}));

    table.system.releaseHeldFolder();
    QTRY_COMPARE(test::shownTexts(&list), (QStringList{"a.cnf", "b.cnf", "far.cnf"}));
}

// A question still inside a test's system interface when that goes, held by a folder that does
// not answer: the interface goes only once the question's call has left it, and the question
// then gets its answer.
void TestFileLists::questionsLeaveTheSystemInterfaceBeforeItGoes()
{
    Scratch scratch;
    makeTree(scratch.root, {"share/docs/"});
    const QString docs = scratch.path("share/docs");
    std::atomic<bool> asking{false};
    folders::DiskAnswer<bool> answer;
    {
        test::FaultInjectingSystem system;
        system.holdFolder(QFile::encodeName(scratch.path("share")), {});
        answer = folders::DiskAnswer<bool>::ask(docs, [&asking, docs] {
            asking = true;
            return folders::isReadableDirectory(docs);
        });
        QTRY_VERIFY(asking.load());
        QVERIFY(!answer.isAnswered());
    }
    QVERIFY(answer.waitFor(std::chrono::seconds(10)));
    QVERIFY(answer.value());
}

void TestFileLists::entryWhoseStatusFails_data()
{
    // clang-format off
    QTest::addColumn<bool>("directories");    // a directory list, else the viewer dialog's file list
    QTest::addColumn<QStringList>("entries"); // as makeTree takes them
    QTest::addColumn<QStringList>("failing"); // names whose status cannot be had (EIO)
    QTest::addColumn<QStringList>("listed");
    QTest::addColumn<QStringList>("later");   // made while shown
    QTest::addColumn<QStringList>("listedLater");
    QTest::newRow("file list: an executable looked at by its mode")
        << false << QStringList{"VIEW.EXE", "tool*", "other*", "plain"} << QStringList{"tool", "late"}
        << QStringList{"other", "VIEW.EXE"}
        << QStringList{"late*", "later*"} << QStringList{"later", "other", "VIEW.EXE"};
    QTest::newRow("directory list: a link to a folder")
        << true << QStringList{"sub/", "linked>sub", "gone>sub"} << QStringList{"linked", "late"}
        << QStringList{"gone", "sub"}
        << QStringList{"late/", "later/"} << QStringList{"gone", "later", "sub"};
    // clang-format on
}

// Each entry's status is asked of the system interface: one the system cannot give is left
// out, whether the folder is read or the entry comes while it is shown.
void TestFileLists::entryWhoseStatusFails()
{
    QFETCH(bool, directories);
    QFETCH(QStringList, entries);
    QFETCH(QStringList, failing);
    QFETCH(QStringList, listed);
    QFETCH(QStringList, later);
    QFETCH(QStringList, listedLater);
    Scratch scratch;
    makeTree(scratch.root, {"folder/"});
    makeTree(scratch.path("folder"), entries);
    test::FaultInjectingSystem system;
    for (const QString& name : std::as_const(failing))
        system.failStatusOf(QFile::encodeName(name), EIO);

    std::unique_ptr<QListView> list;
    if (directories) {
        auto* folders = new toolkit::DirectoryList;
        list.reset(folders);
        folders->setPath(scratch.path("folder"));
    } else {
        auto* files = new toolkit::FileList;
        list.reset(files);
        files->setPattern("*.EXE");
        files->setExecutablesOffered(true);
        files->setPath(scratch.path("folder"));
    }
    showList(list.get());
    test::waitFilled(list.get());
    const auto shown = [&] {
        return directories ? test::subdirectories(static_cast<toolkit::DirectoryList*>(list.get()))
                           : test::shownTexts(list.get());
    };
    QCOMPARE(shown(), listed);
    makeTree(scratch.path("folder"), later);
    QTRY_COMPARE(shown(), listedLater);
    list.reset(); // before the system interface goes
}

// ---- Where the directory list stands, and the folder watch ----

namespace {

// A folder 24 levels down, more than the list shows at once, and 40 subfolders in it.
QString deepFolderWithSubfolders(const Scratch& scratch)
{
    QString deep = scratch.root;
    for (int level = 1; level <= 24; ++level)
        deep += QString("/level%1").arg(level, 2, 10, QChar('0'));
    makeTree(deep, {"./"});
    makeMany(deep, 40, "sub", "", true);
    return deep;
}

// Makes the call that adds a FolderWatch's watches on a thread of its own, as a folder's
// reader does, and lets go of it there.
void addWatches(std::function<void()> add)
{
    std::thread([add = std::move(add)] { add(); }).join();
}

// The inotify watches this process holds on `folders`, in all its instances, as the system
// shows them in /proc/self/fdinfo.
int watchesOn(const QStringList& folders)
{
    QSet<QByteArray> inodes;
    for (const QString& folder : folders) {
        struct stat status;
        if (::stat(QFile::encodeName(folder).constData(), &status) == 0)
            inodes << "ino:" + QByteArray::number(quint64(status.st_ino), 16);
    }
    int count = 0;
    const QStringList descriptors =
        QDir("/proc/self/fd").entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot);
    for (const QString& descriptor : descriptors) {
        char target[64] = {};
        const QByteArray link = QFile::encodeName("/proc/self/fd/" + descriptor);
        if (::readlink(link.constData(), target, sizeof target - 1) < 0 || QByteArray(target) != "anon_inode:inotify")
            continue;
        QFile info("/proc/self/fdinfo/" + descriptor);
        if (!info.open(QIODevice::ReadOnly))
            continue;
        for (const QByteArray& line : info.readAll().split('\n')) {
            const QList<QByteArray> fields = line.split(' ');
            count += int(line.startsWith("inotify wd:")
                         && std::any_of(fields.begin(), fields.end(),
                                        [&](const QByteArray& field) { return inodes.contains(field); }));
        }
    }
    return count;
}

} // namespace

void TestFileLists::currentDirectoryShownUnderItsParent_data()
{
    QTest::addColumn<QString>("meanwhile"); // what the user does before the subfolders come
    QTest::newRow("nothing: placed once they come") << "";
    QTest::newRow("a turn of the wheel: left where it was") << "wheel";
    QTest::newRow("Up to the parent: left where it was") << "up";
}

// The current directory is shown under its parent, its subfolders below, once they arrive,
// set as a path or opened by a double click; a user who scrolled or moved up meanwhile is not
// thrown back.
void TestFileLists::currentDirectoryShownUnderItsParent()
{
    QFETCH(QString, meanwhile);
    Scratch scratch;
    const QString deep = deepFolderWithSubfolders(scratch);
    toolkit::DirectoryList list;
    list.setPath(scratch.root);
    showList(&list);
    test::waitFilled(&list);

    list.setPath(deep);
    QVERIFY(list.isFilling());
    if (meanwhile == "wheel") {
        QWheelEvent wheel(QPointF(50, 50), list.viewport()->mapToGlobal(QPointF(50, 50)), {}, QPoint(0, 120),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(list.viewport(), &wheel);
    } else if (meanwhile == "up") {
        list.setFocus();
        QTest::keyClick(&list, Qt::Key_Up);
    }
    const QList<int> before = test::rowsShownWhole(&list);
    test::waitFilled(&list);
    QCOMPARE(test::subdirectories(&list).size(), 40);
    if (!meanwhile.isEmpty()) {
        // Once the view has laid out the rows that came (a late look-up of the folder reads it
        // after the move, which the view lays out in a later step).
        QTRY_COMPARE(test::rowsShownWhole(&list), before);
        return;
    }
    QVERIFY2(test::currentRowUnderItsParent(&list), qPrintable(QString("current row %1, rows shown %2 to %3")
                                                                   .arg(list.currentIndex().row())
                                                                   .arg(test::rowsShownWhole(&list).first())
                                                                   .arg(test::rowsShownWhole(&list).last())));

    // Up one level, where the one subfolder shows under the current directory, and back into
    // the folder by a double click.
    list.setPath(deep + "/..");
    test::waitFilled(&list);
    const QList<int> shown = test::rowsShownWhole(&list);
    QCOMPARE(shown.last(), list.currentIndex().row() + 1);
    test::doubleClickRow(&list, "level24");
    test::waitFilled(&list);
    QCOMPARE(list.path(), deep);
    QVERIFY(test::currentRowUnderItsParent(&list));
}

// An answer dropped once it has come, while the call it asked for waits in the event queue:
// the call is not made. One not dropped is.
void TestFileLists::answerDroppedWhileItsCallIsQueued()
{
    QObject receiver;
    QList<int> called;
    for (const bool dropped : {true, false}) {
        folders::DiskAnswer<int> answer =
            folders::DiskAnswer<int>::ask(QStringLiteral("/"), [dropped] { return dropped ? 1 : 2; });
        QVERIFY(answer.waitFor(std::chrono::seconds(10)));
        answer.whenAnswered(&receiver, [&](const int& value) { called << value; }); // queued at once
        if (dropped)
            answer.drop();
        QCoreApplication::processEvents();
    }
    QCOMPARE(called, QList<int>{2});
}

// The watch moves from folder a to b and on to c while the watches of a are still being
// taken up and those of b still to be added: nothing of a is told once the watch has left
// it, and in the end only c and its parent are watched.
void TestFileLists::twoQuickFolderChangesWatchOnlyTheLast()
{
    Scratch scratch;
    makeTree(scratch.root, {"a/x/", "b/x/", "c/x/"});
    const QStringList watched{scratch.path("a/x"), scratch.path("a"),   scratch.path("b/x"),
                              scratch.path("b"),   scratch.path("c/x"), scratch.path("c")};
    folders::FolderWatch watch(nullptr);
    QStringList told;
    QObject::connect(&watch, &folders::FolderWatch::entriesChanged, &watch, [&](const QList<QByteArray>& names) {
        for (const QByteArray& name : names)
            told << QFile::decodeName(name);
    });

    addWatches(watch.watch(scratch.path("a/x")));
    std::function<void()> addB = watch.watch(scratch.path("b/x")); // before a's watches are taken up
    QCoreApplication::processEvents();
    makeTree(scratch.path("a/x"), {"from-a"});
    QCoreApplication::processEvents();
    std::function<void()> addC = watch.watch(scratch.path("c/x")); // before b's are added
    addWatches(std::move(addB));
    addWatches(std::move(addC));
    makeTree(scratch.path("c/x"), {"from-c"});
    QTRY_VERIFY(told.contains("from-c"));
    QCOMPARE(told, QStringList{"from-c"});
    QTRY_COMPARE(watchesOn(watched), 2);
}

void TestFileLists::listMatchesTheFolderAfterTheWatchOverflows_data()
{
    QTest::addColumn<bool>("directories");   // a directory list over folders, else a file list
    QTest::addColumn<bool>("pickMeanwhile"); // a file list: another file clicked while the names come back
    QTest::newRow("file list") << false << false;
    QTest::newRow("file list, another file picked while the names come back") << false << true;
    QTest::newRow("directory list") << true << false;
}

// More changes than the system queues for an inotify instance, made while the window's
// thread is busy: the watch overflows, and the list reads its folder again, so that it shows
// what is there, names that came and went after the overflow included. A directory list
// still shows its current directory as the current row, its first subfolder under it. A file
// the user picks while the names come back stays picked.
void TestFileLists::listMatchesTheFolderAfterTheWatchOverflows()
{
    QFETCH(bool, directories);
    QFETCH(bool, pickMeanwhile);
    QFile limit("/proc/sys/fs/inotify/max_queued_events");
    QVERIFY(limit.open(QIODevice::ReadOnly));
    const int queued = limit.readAll().trimmed().toInt();
    QVERIFY(queued > 0);
    Scratch scratch;
    const QString suffix = directories ? "" : ".dat";
    makeTree(scratch.root, {"gone" + suffix + (directories ? "/" : ""), "kept" + suffix + (directories ? "/" : "")});
    std::unique_ptr<QListView> list;
    if (directories) {
        auto* folders = new toolkit::DirectoryList;
        list.reset(folders);
        folders->setPath(scratch.root);
    } else {
        auto* files = new toolkit::FileList;
        list.reset(files);
        files->setPattern("*.dat");
        files->setPath(scratch.root);
    }
    showList(list.get());
    test::waitFilled(list.get());
    const auto shown = [&] {
        return directories ? test::subdirectories(static_cast<toolkit::DirectoryList*>(list.get()))
                           : test::shownTexts(list.get());
    };
    // A file selected stays selected through the reading again, no click raised for it.
    std::optional<QSignalSpy> clicks;
    if (!directories) {
        test::clickRow(list.get(), "kept.dat");
        clicks.emplace(static_cast<toolkit::FileList*>(list.get()), &toolkit::FileList::click);
    }

    // The first names back after the list is read anew: the user clicks the first of them,
    // before the last ones come.
    QString picked;
    if (pickMeanwhile) {
        auto* files = static_cast<toolkit::FileList*>(list.get());
        const auto once = Qt::SingleShotConnection;
        connect(
            files->model(), &QAbstractItemModel::modelReset, files,
            [&, files, once] {
                connect(
                    files->model(), &QAbstractItemModel::rowsInserted, files,
                    [&, files] {
                        QVERIFY(files->isFilling());
                        files->doItemsLayout();
                        const QModelIndex first = files->model()->index(0, 0);
                        picked = first.data().toString();
                        QTest::mouseClick(files->viewport(), Qt::LeftButton, {}, files->visualRect(first).center());
                    },
                    once);
            },
            once);
    }

    // No event loop runs from here until all is made: the events wait in the system's queue.
    const int made = queued + 1000;
    makeMany(scratch.root, made, "f", QFile::encodeName(suffix), directories);
    QVERIFY(QDir().rename(scratch.path("gone" + suffix), scratch.path("late" + suffix)));
    QStringList expected = manyNames(made, "f", suffix);
    expected << "kept" + suffix << "late" + suffix;
    QTRY_COMPARE_WITH_TIMEOUT(shown(), expected, 20000);
    test::waitFilled(list.get());
    QCOMPARE(shown(), expected);
    if (directories) {
        QCOMPARE(list->currentIndex().data(toolkit::DirectoryList::pathRole).toString(), scratch.root);
        const QList<int> rows = test::rowsShownWhole(list.get());
        QVERIFY(rows.contains(list->currentIndex().row()) && rows.contains(list->currentIndex().row() + 1));
    } else if (pickMeanwhile) {
        QCOMPARE(picked, QStringLiteral("f000000.dat"));
        QCOMPARE(static_cast<toolkit::FileList*>(list.get())->fileName(), picked);
        QCOMPARE(clicks->count(), 1);
    } else {
        QCOMPARE(static_cast<toolkit::FileList*>(list.get())->fileName(), QStringLiteral("kept.dat"));
        QCOMPARE(clicks->count(), 0);
    }
}

QTEST_MAIN(TestFileLists)
#include "test_file_lists.moc"
