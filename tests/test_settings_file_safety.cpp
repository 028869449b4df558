// The settings file against what the operating system can do to a write or a read: a full
// disk, I/O errors at each step of a save, locks that cannot be had, files that are no
// settings file, folders and links of another user, a missing HOME, and what killed writers
// leave behind. A failed write always shows the message and leaves the file as it was;
// a read of something that is no settings file gives the empty catalogue at once.
#include "fault_injecting_system.h"
#include "test_support.h"
#include "viewer_record.h"

#include "main_window/main_window.h"
#include "platform/file_lock.h"
#include "platform/profile_file.h"
#include "platform/profile_format.h"
#include "platform/settings_directory.h"
#include "program/application_setup.h"
#include "settings/launcher_state.h"
#include "settings/settings.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QMessageBox>
#include <QProcess>
#include <QScopeGuard>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <optional>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <thread>
#include <unistd.h>

using Operation = test::FaultInjectingSystem::Operation;
using platform::WriteFailure;

Q_DECLARE_METATYPE(WriteFailure)
Q_DECLARE_METATYPE(Operation)

namespace {

const QString writeFailed = QStringLiteral("INIファイルが書き込めません");
const QString newComment = QStringLiteral("新しいコメント");

// A catalogue under 16 KiB (sections 1 to 4 of the fixture, 7 KB) and the whole one (37 KB): a
// buffered writer would behave differently on the two sides of its buffer.
QByteArray smallCatalogue()
{
    const QByteArray whole = test::fixtureCatalogue();
    return whole.left(whole.indexOf("[SEC5]"));
}

QByteArray largeCatalogue()
{
    return test::fixtureCatalogue();
}

QByteArray encoded(const QString& path)
{
    return QFile::encodeName(path);
}

// The files in a folder other than the settings file and the lock file: what a failed
// write may have left beside them.
QStringList strayFiles(const QString& folder, const QStringList& expected = {QStringLiteral("PVD.INI")})
{
    QStringList names = QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System);
    names.removeAll(QStringLiteral(".pvd.lock"));
    for (const QString& name : expected)
        names.removeAll(name);
    return names;
}

struct stat statusOf(const QString& path)
{
    struct stat status
    {};
    ::lstat(encoded(path).constData(), &status);
    return status;
}

platform::WriteStatus writeComment(const QString& value = newComment)
{
    return platform::writeProfileString(QStringLiteral("SEC3"), QStringLiteral("7a"), value, QStringLiteral("pvd.ini"));
}

// WriteSetting as a SAVE calls it, with the message boxes it shows.
QStringList savedHeadlines(const QString& value = newComment)
{
    const test::MessageRecorder recorder;
    WriteSetting(QStringLiteral("SEC3"), QStringLiteral("7a"), value, QStringLiteral("pvd.ini"));
    return recorder.headlines();
}

LauncherState loaded()
{
    LauncherState state;
    LoadLauncherState(state);
    return state;
}

// A tmpfs of `bytes` (or a file system of another type that memory holds, such as ramfs)
// mounted on `folder` for the object's lifetime.
class SmallFileSystem final
{
public:
    SmallFileSystem(const QString& folder, qint64 bytes, const char* type = "tmpfs") : m_folder(encoded(folder))
    {
        const QByteArray options = "size=" + QByteArray::number(bytes) + ",mode=0755";
        m_mounted = ::mount(type, m_folder.constData(), type, 0, options.constData()) == 0;
    }
    ~SmallFileSystem()
    {
        if (m_mounted)
            ::umount2(m_folder.constData(), MNT_DETACH);
    }
    Q_DISABLE_COPY_MOVE(SmallFileSystem)

    bool mounted() const { return m_mounted; }

private:
    QByteArray m_folder;
    bool m_mounted = false;
};

// Set in the environment of a test process started to run a row in namespaces of its own.
constexpr char ownNamespacesVariable[] = "PVD_TEST_IN_OWN_NAMESPACES";

// In a process just forked: enters a new user namespace, in which this process is root with
// every capability, and a new mount namespace that it may change, as Linux lets any user
// do; the mounts made there are seen by no other process and go when it ends. Only
// async-signal-safe calls: the process is the copy of a threaded one.
void enterOwnNamespaces(const char* userMap, const char* groupMap)
{
    const auto put = [](const char* file, const char* text) {
        const int descriptor = ::open(file, O_WRONLY | O_CLOEXEC);
        const ssize_t size = ssize_t(std::strlen(text));
        const bool written = descriptor >= 0 && ::write(descriptor, text, size_t(size)) == size;
        if (descriptor >= 0)
            ::close(descriptor);
        return written;
    };
    // setgroups must be refused before an unprivileged process may map its group.
    if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0 || !put("/proc/self/setgroups", "deny")
        || !put("/proc/self/uid_map", userMap) || !put("/proc/self/gid_map", groupMap)) {
        static constexpr char message[] = "cannot enter a user and mount namespace of its own: are unprivileged "
                                          "user namespaces allowed (sysctl user.max_user_namespaces)?\n";
        [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, message, sizeof message - 1);
        ::_exit(125);
    }
}

// Runs the current row of the current test again, in a new process of this test that is
// root in a user and mount namespace of its own (our user and group seen as root's), and
// fails the test unless the row passes there.
void passesInOwnNamespaces()
{
    const QString row = QString::fromLatin1(QTest::currentTestFunction()) + ':' + QTest::currentDataTag();
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QLatin1String(ownNamespacesVariable), QStringLiteral("1"));
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    const QByteArray userMap = "0 " + QByteArray::number(::geteuid()) + " 1";
    const QByteArray groupMap = "0 " + QByteArray::number(::getegid()) + " 1";
    child.setChildProcessModifier([&] { enterOwnNamespaces(userMap.constData(), groupMap.constData()); });
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("-platform"), qApp->platformName(), row});
    QVERIFY2(child.waitForFinished(60000), "the row did not end within a minute in namespaces of its own");
    const QByteArray output = child.readAll();
    const QByteArray passed = "::" + QByteArray(QTest::currentTestFunction()) + '(' + QTest::currentDataTag() + ')';
    const QList<QByteArray> lines = output.split('\n');
    const bool rowPassed = std::any_of(lines.begin(), lines.end(), [&](const QByteArray& line) {
        return line.startsWith("PASS   : ") && line.endsWith(passed);
    });
    QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0 && rowPassed, output.constData());
}

// The groups this process is a member of besides its primary one.
QList<gid_t> supplementaryGroups()
{
    QList<gid_t> groups(qMax(0, ::getgroups(0, nullptr)));
    groups.resize(qMax(0, ::getgroups(int(groups.size()), groups.data())));
    groups.removeAll(::getegid());
    return groups;
}

// A group other than our own primary one that we may give our files for real: for root
// any (3000 unless that is his), for anyone else one of the groups he is a member of.
std::optional<gid_t> anotherGroupOfOurs()
{
    if (::geteuid() == 0)
        return ::getegid() == 3000 ? 3001 : 3000;
    const QList<gid_t> groups = supplementaryGroups();
    return groups.isEmpty() ? std::nullopt : std::optional<gid_t>(groups.first());
}

// A group of which we are no member.
gid_t groupNotOurs()
{
    const QList<gid_t> groups = supplementaryGroups();
    gid_t group = 3000;
    while (group == ::getegid() || groups.contains(group))
        ++group;
    return group;
}

bool inOwnNamespaces()
{
    return !qEnvironmentVariableIsEmpty(ownNamespacesVariable);
}

// A file system of `type` mounted on `folder`, or null where this process may not mount one
// (a user who is not root, or a root run that takes the unprivileged ways): the row then
// runs in namespaces of its own (passesInOwnNamespaces), where it may.
std::unique_ptr<SmallFileSystem> ownFileSystem(const QString& folder, const char* type = "tmpfs")
{
    if (test::asUnprivileged() && !inOwnNamespaces())
        return nullptr;
    auto mounted = std::make_unique<SmallFileSystem>(folder, 1024 * 1024, type);
    return mounted->mounted() ? std::move(mounted) : nullptr;
}

// The extended attributes of the file at `path` (its ACL among them), by name.
QMap<QByteArray, QByteArray> attributesOf(const QString& path)
{
    QMap<QByteArray, QByteArray> attributes;
    const QByteArray file = encoded(path);
    QByteArray names(64 * 1024, '\0');
    const ssize_t size = ::listxattr(file.constData(), names.data(), size_t(names.size()));
    for (const QByteArray& name : names.left(qMax<ssize_t>(size, 0)).split('\0')) {
        QByteArray value(64 * 1024, '\0');
        const ssize_t length =
            name.isEmpty() ? -1 : ::getxattr(file.constData(), name.constData(), value.data(), 65536);
        if (length >= 0)
            attributes.insert(name, value.left(length));
    }
    return attributes;
}

// Runs setfacl (package acl) with these arguments, as a user gives a file or folder an ACL.
bool setAcl(const QStringList& arguments)
{
    QProcess setfacl;
    setfacl.setProcessChannelMode(QProcess::ForwardedChannels);
    setfacl.start(QStringLiteral("setfacl"), arguments);
    return setfacl.waitForFinished() && setfacl.exitStatus() == QProcess::NormalExit && setfacl.exitCode() == 0;
}

// An ACL entry that names a user: ourselves, the one user a namespace of our own maps.
QString namedUser(const char* rights)
{
    return QStringLiteral("u:%1:%2").arg(::geteuid()).arg(QLatin1String(rights));
}

// The rights a file of this mode and access ACL (empty: none) gives, by ACL entry (tag and
// id: the owner, the owning group, others, each named user and group), the mask applied, as
// the kernel grants them.
QMap<std::pair<int, quint32>, int> rightsOf(mode_t mode, const QByteArray& acl)
{
    enum : int { owner = 0x01, user = 0x02, owningGroup = 0x04, group = 0x08, mask = 0x10, others = 0x20 };
    QMap<std::pair<int, quint32>, int> rights;
    if (acl.isEmpty()) {
        rights.insert({owner, 0}, int(mode >> 6) & 7);
        rights.insert({owningGroup, 0}, int(mode >> 3) & 7);
        rights.insert({others, 0}, int(mode) & 7);
        return rights;
    }
    struct Entry
    {
        quint16 tag;
        quint16 permissions;
        quint32 id;
    };
    QList<Entry> entries;
    int masked = 7;
    for (qsizetype at = 4; at + 8 <= acl.size(); at += 8) {
        Entry entry;
        std::memcpy(&entry, acl.constData() + at, sizeof entry);
        if (entry.tag == mask)
            masked = entry.permissions;
        else
            entries.append(entry);
    }
    for (const Entry& entry : entries) {
        const bool named = entry.tag == user || entry.tag == group;
        const bool underMask = named || entry.tag == owningGroup;
        rights.insert({entry.tag, named ? entry.id : 0}, underMask ? entry.permissions & masked : entry.permissions);
    }
    return rights;
}

// Notes the rights of each file a write makes, right after it is made and after every call
// on it: its mode and its access ACL then.
class RightsRecorder final : public test::ForwardingSystem
{
public:
    struct Rights
    {
        mode_t mode;
        QByteArray acl;
    };

    RightsRecorder() { m_previous = test::useSystem(this); } // once every member is made
    ~RightsRecorder() override { test::useSystem(m_previous); }
    Q_DISABLE_COPY_MOVE(RightsRecorder)

    const QList<Rights>& seen() const { return m_seen; }

    int open(const char* path, int flags, mode_t mode) override
    {
        const int descriptor = next().open(path, flags, mode);
        const bool made =
            (flags & O_TMPFILE) == O_TMPFILE || ((flags & O_CREAT) != 0 && !QByteArrayView(path).endsWith(".pvd.lock"));
        if (descriptor >= 0 && made)
            m_made.append(descriptor);
        return noted(descriptor, descriptor);
    }
    int close(int descriptor) override
    {
        m_made.removeAll(descriptor);
        return next().close(descriptor);
    }
    int fchown(int descriptor, uid_t owner, gid_t group) override
    {
        return noted(descriptor, next().fchown(descriptor, owner, group));
    }
    int fchmod(int descriptor, mode_t mode) override { return noted(descriptor, next().fchmod(descriptor, mode)); }
    int setAttribute(int descriptor, const char* name, const void* value, size_t size, int flags) override
    {
        return noted(descriptor, next().setAttribute(descriptor, name, value, size, flags));
    }
    int removeAttribute(int descriptor, const char* name) override
    {
        return noted(descriptor, next().removeAttribute(descriptor, name));
    }
    ssize_t write(int descriptor, const void* buffer, size_t size) override
    {
        return noted(descriptor, next().write(descriptor, buffer, size));
    }

private:
    template <typename Result>
    Result noted(int descriptor, Result result)
    {
        const int error = errno;
        struct stat status;
        if (m_made.contains(descriptor) && next().fstat(descriptor, &status) == 0) {
            QByteArray acl(4096, '\0');
            const ssize_t size = next().getAttribute(descriptor, "system.posix_acl_access", acl.data(), 4096);
            m_seen.append({status.st_mode & 07777, acl.left(qMax<ssize_t>(size, 0))});
        }
        errno = error;
        return result;
    }

    platform::SystemInterface* m_previous = nullptr;
    QList<int> m_made;
    QList<Rights> m_seen;
};

// Fills the file system of `path` with a file there, then frees `room` bytes of it again.
bool fillUp(const QString& path, qint64 room)
{
    const int file = ::open(encoded(path).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (file < 0)
        return false;
    const QByteArray block(64 * 1024, 'f');
    qint64 size = 0;
    for (;;) {
        const ssize_t written = ::write(file, block.constData(), size_t(block.size()));
        if (written <= 0)
            break;
        size += written;
    }
    const bool freed = ::ftruncate(file, qMax<qint64>(0, size - room)) == 0;
    return ::close(file) == 0 && freed && size > room;
}

// A second program that holds the settings folder's lock until it is stopped.
class StuckWriter final
{
public:
    explicit StuckWriter(bool withoutFlock)
    {
        if (withoutFlock) {
            QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
            environment.insert(QStringLiteral("SETTINGS_WRITER_NO_FLOCK"), QStringLiteral("1"));
            m_process.setProcessEnvironment(environment);
        }
        m_process.start(QStringLiteral(SETTINGS_WRITER), {QStringLiteral("hold")});
    }
    ~StuckWriter()
    {
        m_process.closeWriteChannel();
        if (!m_process.waitForFinished(5000))
            m_process.kill();
        m_process.waitForFinished();
    }
    Q_DISABLE_COPY_MOVE(StuckWriter)

    bool holding()
    {
        return m_process.waitForReadyRead(test::eventWaitMs) && m_process.readAllStandardOutput() == "held\n";
    }
    // Asks the holder to let go and end; it does so at once.
    void letGo() { m_process.closeWriteChannel(); }

private:
    QProcess m_process;
};

} // namespace

class TestSettingsFileSafety : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void injectedFaultKeepsTheOldFile_data();
    void injectedFaultKeepsTheOldFile();
    void fullDiskKeepsTheOldFile_data();
    void fullDiskKeepsTheOldFile();
    void fileThatIsNoSettingsFile_data();
    void fileThatIsNoSettingsFile();
    void refusedFileIsSaidAtStartUp_data();
    void refusedFileIsSaidAtStartUp();
    void foldersAndLinksOfOthers_data();
    void foldersAndLinksOfOthers();
    void replacedFileKeepsOwnerGroupAndMode_data();
    void replacedFileKeepsOwnerGroupAndMode();
    void lockThatCannotBeHad_data();
    void lockThatCannotBeHad();
    void realLockWait_data();
    void realLockWait();
    void settingsFolderWithoutHome_data();
    void settingsFolderWithoutHome();
    void leftoversOfKilledWritersGo();
    void fileOfAnotherUserIsRefused_data();
    void fileOfAnotherUserIsRefused();
    void saveKeepsWhatTheFileHas_data();
    void saveKeepsWhatTheFileHas();
    void neverMoreRightsAtAnyStep_data();
    void neverMoreRightsAtAnyStep();
    void whatCannotBeKeptKeepsTheFile_data();
    void whatCannotBeKeptKeepsTheFile();
    void hardLinkedFileIsKept_data();
    void hardLinkedFileIsKept();
    void rollbackKeepsAnotherProgramsFile_data();
    void rollbackKeepsAnotherProgramsFile();
    void systemInterfaceGoesOnceItsCallsAreDone();
    void powerCutAtAnyStep_data();
    void powerCutAtAnyStep();
};

void TestSettingsFileSafety::initTestCase()
{
    setUpProgram(*qApp);
    QVERIFY(smallCatalogue().size() < 16 * 1024);
    QVERIFY(largeCatalogue().size() > 32 * 1024);
}

void TestSettingsFileSafety::injectedFaultKeepsTheOldFile_data()
{
    // clang-format off
    QTest::addColumn<QByteArray>("catalogue");
    QTest::addColumn<QString>("fault");
    QTest::addColumn<WriteFailure>("failure");
    const struct {
        const char* name;
        const char* fault;
        WriteFailure failure;
    } faults[] = {
        {"no fault", "none", WriteFailure::None},
        {"EIO reading the file", "read EIO", WriteFailure::Unreadable},
        {"ENOSPC writing", "write ENOSPC", WriteFailure::DiskFull},
        {"EDQUOT writing", "write EDQUOT", WriteFailure::DiskFull},
        {"EIO writing", "write EIO", WriteFailure::WriteError},
        {"disk full part-way (a short write, then ENOSPC)", "limit ENOSPC", WriteFailure::DiskFull},
        {"file-size limit part-way (a short write, then EFBIG)", "limit EFBIG", WriteFailure::DiskFull},
        {"EIO from fdatasync of the new file", "sync EIO", WriteFailure::WriteError},
        {"ENOSPC from fdatasync of the new file", "sync ENOSPC", WriteFailure::DiskFull},
        {"EIO from close of the new file", "close EIO", WriteFailure::WriteError},
        {"rename refused", "rename EIO", WriteFailure::WriteError},
        {"EIO from fsync of the folder after the rename", "folder sync EIO", WriteFailure::WriteError},
        {"EINVAL from fsync of the folder (a file system without it)", "folder sync EINVAL", WriteFailure::None},
        {"neither flock nor an fcntl lock", "no lock", WriteFailure::LockUnavailable},
    };
    for (const auto& row : faults) {
        QTest::addRow("%s, catalogue under 16 KiB", row.name) << smallCatalogue() << row.fault << row.failure;
        QTest::addRow("%s, catalogue of 37 KB", row.name) << largeCatalogue() << row.fault << row.failure;
    }
    // clang-format on
}

// Each step of a save failing in turn, through the interface to the operating system:
// the write returns its cause, SAVE shows the message, and the file is as it was, with
// nothing left beside it.
void TestSettingsFileSafety::injectedFaultKeepsTheOldFile()
{
    QFETCH(QByteArray, catalogue);
    QFETCH(QString, fault);
    QFETCH(WriteFailure, failure);
    test::TemporarySettings settings;
    settings.write(catalogue);
    {
        test::FaultInjectingSystem system;
        const QStringList parts = fault.split(' ');
        const int error = parts.last() == "ENOSPC" ? ENOSPC
                        : parts.last() == "EDQUOT" ? EDQUOT
                        : parts.last() == "EFBIG"  ? EFBIG
                        : parts.last() == "EINVAL" ? EINVAL
                                                   : EIO;
        if (fault == "read EIO")
            system.fail(Operation::Read, error);
        else if (parts.first() == "write")
            system.fail(Operation::Write, error);
        else if (parts.first() == "limit")
            system.limitWrites(parts.last() == "EFBIG" ? 4096 : catalogue.size() / 2, error);
        else if (parts.first() == "sync")
            system.fail(Operation::FileSync, error);
        else if (parts.first() == "close")
            system.fail(Operation::Close, error);
        else if (parts.first() == "rename")
            system.fail(Operation::Rename, error);
        else if (fault.startsWith("folder sync"))
            system.fail(Operation::FolderSync, error);
        else if (fault == "no lock") {
            system.fail(Operation::Flock, ENOLCK);
            system.fail(Operation::FcntlLock, ENOLCK);
        }

        const platform::WriteStatus status = writeComment();
        QCOMPARE(status.failure, failure);
        if (failure != WriteFailure::None && failure != WriteFailure::LockUnavailable) {
            // The system's own text of the error, in the message too.
            QCOMPARE(status.detail, platform::systemErrorText(error));
            QVERIFY2(writeFailureMessage(status).endsWith("（" + platform::systemErrorText(error) + "）"),
                     qPrintable(writeFailureMessage(status)));
        }
        if (failure != WriteFailure::None) {
            QCOMPARE(savedHeadlines(), QStringList{writeFailed});
            // A file that cannot be read is no catalogue either.
            QCOMPARE(ReadSetting("DOLVU", "PATH", "PVD.INI"),
                     fault == "read EIO" ? QString() : QStringLiteral("/opt/dolvu/DOLVU.EXE"));
        }
    }
    if (failure == WriteFailure::None)
        QCOMPARE(loaded().EntryComments[3][7], newComment);
    else
        QCOMPARE(settings.read(), catalogue);
    QCOMPARE(strayFiles(settings.folder()), QStringList{});
}

void TestSettingsFileSafety::fullDiskKeepsTheOldFile_data()
{
    // clang-format off
    QTest::addColumn<QByteArray>("catalogue");
    QTest::addColumn<qint64>("room");
    QTest::newRow("catalogue under 16 KiB, no room left") << smallCatalogue() << qint64(0);
    QTest::newRow("catalogue under 16 KiB, room for half of it") << smallCatalogue() << qint64(4096);
    QTest::newRow("catalogue of 37 KB, no room left") << largeCatalogue() << qint64(0);
    QTest::newRow("catalogue of 37 KB, room for half of it") << largeCatalogue() << qint64(16384);
    // clang-format on
}

// A real full disk: the settings folder on a 1 MB tmpfs that a file fills up. SAVE shows
// the message, and the catalogue is kept whole, however large it is.
void TestSettingsFileSafety::fullDiskKeepsTheOldFile()
{
    QFETCH(QByteArray, catalogue);
    QFETCH(qint64, room);
    test::TemporarySettings settings;
    const bool inOwnNamespaces = !qEnvironmentVariableIsEmpty(ownNamespacesVariable);
    std::optional<SmallFileSystem> disk;
    if (!test::asUnprivileged() || inOwnNamespaces)
        disk.emplace(settings.folder(), 1024 * 1024);
    if (!disk || !disk->mounted()) {
        // Without the right to mount (CAP_SYS_ADMIN), as for a user who is not root, the row
        // runs in a process of namespaces of its own, where that user has it.
        QVERIFY2(!inOwnNamespaces, "no tmpfs even in namespaces of our own");
        passesInOwnNamespaces();
        return;
    }
    settings.write(catalogue);
    QCOMPARE(settings.read(), catalogue);
    QVERIFY(fillUp(settings.folder() + "/filler", room));

    QCOMPARE(writeComment().failure, WriteFailure::DiskFull);
    QCOMPARE(savedHeadlines(), QStringList{writeFailed});
    QCOMPARE(settings.read(), catalogue);
    QCOMPARE(strayFiles(settings.folder(), {"PVD.INI", "filler"}), QStringList{});

    // Once there is room again, the same SAVE works.
    QVERIFY(QFile::remove(settings.folder() + "/filler"));
    QCOMPARE(savedHeadlines(), QStringList{});
    QCOMPARE(loaded().EntryComments[3][7], newComment);
}

void TestSettingsFileSafety::fileThatIsNoSettingsFile_data()
{
    // clang-format off
    QTest::addColumn<QString>("kind");
    QTest::addColumn<WriteFailure>("failure");
    QTest::newRow("FIFO") << "fifo" << WriteFailure::NotRegularFile;
    QTest::newRow("link to /dev/zero") << "zero" << WriteFailure::NotRegularFile;
    QTest::newRow("sparse file of 2 GB") << "2 GB" << WriteFailure::FileTooLarge;
    QTest::newRow("one byte over 16 MiB") << "over" << WriteFailure::FileTooLarge;
    QTest::newRow("16 MiB exactly") << "bound" << WriteFailure::None;
    // clang-format on
}

// A settings file that is a FIFO, a device or huge: the program starts at once with what
// a file of the largest size taken holds, or with an empty catalogue, and a write fails
// with the message, leaving the thing as it was.
void TestSettingsFileSafety::fileThatIsNoSettingsFile()
{
    QFETCH(QString, kind);
    QFETCH(WriteFailure, failure);
    test::TemporarySettings settings;
    const QByteArray path = encoded(settings.filePath());
    const QByteArray head = "[DOLVU]\nPATH=/v\n";
    qint64 size = 0;
    if (kind == "fifo") {
        QCOMPARE(::mkfifo(path.constData(), 0600), 0);
    } else if (kind == "zero") {
        QCOMPARE(::symlink("/dev/zero", path.constData()), 0);
    } else {
        settings.write(head);
        size = kind == "2 GB" ? qint64(2) << 30
             : kind == "over" ? platform::maxSettingsFileSize + 1
                              : platform::maxSettingsFileSize;
        QCOMPARE(::truncate(path.constData(), size), 0);
    }
    const struct stat before = statusOf(settings.filePath());

    QCOMPARE(loaded().ViewerPath, failure == WriteFailure::None ? QStringLiteral("/v") : QString());
    QCOMPARE(writeComment().failure, failure);
    if (failure == WriteFailure::None)
        return;
    QCOMPARE(savedHeadlines(), QStringList{writeFailed});
    const struct stat after = statusOf(settings.filePath());
    QCOMPARE(after.st_ino, before.st_ino);
    QCOMPARE(after.st_mode, before.st_mode);
    QCOMPARE(qint64(after.st_size), qint64(before.st_size));
    QCOMPARE(strayFiles(settings.folder()), QStringList{});
}

void TestSettingsFileSafety::refusedFileIsSaidAtStartUp_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("cause"); // empty: nothing to say
    QTest::newRow("FIFO") << "fifo"
                          << "通常のファイルではありません。";
    QTest::newRow("one byte over 16 MiB") << "over"
                                          << "ファイルが大きすぎます。";
    QTest::newRow("16 MiB exactly") << "bound"
                                    << "";
    QTest::newRow("no file") << "none"
                             << "";
}

// A settings file that start-up does not take is named, with the reason, in one message;
// the window opens with the empty catalogue and nothing is written.
void TestSettingsFileSafety::refusedFileIsSaidAtStartUp()
{
    QFETCH(QString, kind);
    QFETCH(QString, cause);
    test::TemporarySettings settings;
    const QByteArray path = encoded(settings.filePath());
    if (kind == "fifo") {
        QCOMPARE(::mkfifo(path.constData(), 0600), 0);
    } else if (kind != "none") {
        settings.write("[DOLVU]\nPATH=/v\n");
        QCOMPARE(::truncate(path.constData(),
                            kind == "over" ? platform::maxSettingsFileSize + 1 : platform::maxSettingsFileSize),
                 0);
    }
    const struct stat before = statusOf(settings.filePath());
    const QStringList folderBefore = QDir(settings.folder()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System);

    const test::MessageRecorder recorder;
    MainWindow window;
    QVERIFY(test::showActive(&window)); // and so loaded
    if (cause.isEmpty()) {
        QCOMPARE(recorder.texts(), QStringList{});
        QCOMPARE(launcherState().ViewerPath, kind == "none" ? QString() : QStringLiteral("/v"));
        return;
    }
    QCOMPARE(recorder.texts(), QStringList{"設定ファイル " + settings.filePath() + " は読み込めません。\n" + cause
                                           + "\nカタログは空で始まります。"});
    QCOMPARE(recorder.messages().first().icon, QMessageBox::Warning);
    QCOMPARE(launcherState().ViewerPath, QString());
    QCOMPARE(launcherState().SectionNames[1], QString());
    const struct stat after = statusOf(settings.filePath());
    QCOMPARE(after.st_ino, before.st_ino);
    QCOMPARE(qint64(after.st_size), qint64(before.st_size));
    QCOMPARE(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
    QCOMPARE(QDir(settings.folder()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System), folderBefore);
}

void TestSettingsFileSafety::foldersAndLinksOfOthers_data()
{
    // clang-format off
    QTest::addColumn<QString>("setup");
    QTest::addColumn<WriteFailure>("failure");
    QTest::newRow("settings folder of another user") << "foreign folder" << WriteFailure::UnsafeOwnership;
    QTest::newRow("settings folder that everyone may write") << "open folder" << WriteFailure::UnsafeOwnership;
    QTest::newRow("settings folder writable by a group not ours") << "group folder" << WriteFailure::UnsafeOwnership;
    QTest::newRow("link of another user to a file of ours") << "foreign link" << WriteFailure::UnsafeOwnership;
    QTest::newRow("our own link into a dotfiles folder") << "own link" << WriteFailure::None;
    QTest::newRow("our own link to a link of ours") << "own link chain" << WriteFailure::None;
    QTest::newRow("settings folder an own link to a dotfiles folder") << "own folder link" << WriteFailure::None;
    // clang-format on
}

// Another user must not get a value of ours into a file of his choosing, nor a catalogue
// of his into our program. Our own links, as a dotfiles folder makes them, keep working:
// the target is written in its own folder, that folder is synced, and the link stays.
void TestSettingsFileSafety::foldersAndLinksOfOthers()
{
    QFETCH(QString, setup);
    QFETCH(WriteFailure, failure);
    test::TemporarySettings settings;
    const QString dotfiles = settings.root() + "/dotfiles";
    QVERIFY(QDir().mkpath(dotfiles));
    const QString mine = dotfiles + "/pvd.ini";
    const QByteArray catalogue = smallCatalogue();
    QVERIFY(test::writeFile(mine, catalogue, false));
    QCOMPARE(::chmod(encoded(mine).constData(), 0640), 0);
    const QByteArray folder = encoded(settings.folder());
    const QByteArray link = encoded(settings.filePath());
    const uid_t other = ::geteuid() == 65534 ? 65533 : 65534;
    const gid_t otherGroup = ::getegid() == 3000 ? 3001 : 3000;
    test::FaultInjectingSystem system;
    // As root the files really change hands; for anyone else the interface says they did.
    const auto giveAway = [&](const QByteArray& path, uid_t owner, gid_t group) {
        if (::geteuid() == 0)
            return ::lchown(path.constData(), owner, group) == 0;
        system.pretendOwner(path, owner, group);
        return true;
    };

    if (setup == "own folder link") {
        QVERIFY(QDir(settings.folder()).removeRecursively());
        QCOMPARE(::symlink(encoded(dotfiles).constData(), folder.constData()), 0);
        QVERIFY(QFile::rename(mine, dotfiles + "/PVD.INI"));
    } else if (setup == "own link chain") {
        QCOMPARE(::symlink(encoded(mine).constData(), encoded(dotfiles + "/middle").constData()), 0);
        QCOMPARE(::symlink("../../dotfiles/middle", link.constData()), 0);
    } else {
        QCOMPARE(::symlink("../../dotfiles/pvd.ini", link.constData()), 0);
    }
    if (setup == "foreign folder") {
        QVERIFY(giveAway(link, other, other));
        QVERIFY(giveAway(folder, other, other));
    } else if (setup == "foreign link") {
        QVERIFY(giveAway(link, other, other));
    } else if (setup == "open folder") {
        QCOMPARE(::chmod(folder.constData(), 0777), 0);
    } else if (setup == "group folder") {
        QVERIFY(giveAway(folder, ::geteuid(), otherGroup));
        QCOMPARE(::chmod(folder.constData(), 0770), 0);
    }
    const QString target = QFileInfo(settings.filePath()).canonicalFilePath();
    const auto restore = qScopeGuard([&] { ::chown(folder.constData(), ::geteuid(), ::getegid()); });
    QCOMPARE(loaded().ViewerPath, failure == WriteFailure::None ? QStringLiteral("/opt/dolvu/DOLVU.EXE") : QString());
    QCOMPARE(writeComment().failure, failure);
    if (failure != WriteFailure::None) {
        QCOMPARE(savedHeadlines(), QStringList{writeFailed});
        QFile file(mine);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), catalogue);
        return;
    }
    QCOMPARE(loaded().EntryComments[3][7], newComment);
    QVERIFY(QFileInfo(setup == "own folder link" ? settings.folder() : settings.filePath()).isSymLink());
    QCOMPARE(QFileInfo(settings.filePath()).canonicalFilePath(), target);
    QCOMPARE(statusOf(target).st_mode & 07777, mode_t(0640));
    QVERIFY(!system.syncedFolders().isEmpty());
    QCOMPARE(QFileInfo(QFile::decodeName(system.syncedFolders().last())).canonicalFilePath(),
             QFileInfo(dotfiles).canonicalFilePath());
    QCOMPARE(strayFiles(dotfiles, {"pvd.ini", "PVD.INI", "middle"}), QStringList{});
}

void TestSettingsFileSafety::replacedFileKeepsOwnerGroupAndMode_data()
{
    // clang-format off
    QTest::addColumn<QString>("group"); // ours, another (real where we may), pretended
    QTest::addColumn<int>("mode");
    QTest::newRow("our group, mode 0600") << "ours" << 0600;
    QTest::newRow("our group, mode 0644") << "ours" << 0644;
    QTest::newRow("a group other than our primary one, mode 0660") << "another" << 0660;
    QTest::newRow("a group not ours as the system interface reports it, mode 0660") << "pretended" << 0660;
    // clang-format on
}

// A save replaces the file with a new one that has the old one's owner, group and mode.
// The file really changes group where we may give it one (root any, others one of their
// groups); for a user of one group the interface to the system pretends it, and that a
// file given to its group keeps it across a rename, as root sees it done.
void TestSettingsFileSafety::replacedFileKeepsOwnerGroupAndMode()
{
    QFETCH(QString, group);
    QFETCH(int, mode);
    test::TemporarySettings settings;
    settings.write(smallCatalogue());
    const QByteArray path = encoded(settings.filePath());
    test::FaultInjectingSystem system; // the real calls, but for a pretended group
    gid_t wanted = ::getegid();
    if (group != "ours") {
        const std::optional<gid_t> real = group == "another" ? anotherGroupOfOurs() : std::nullopt;
        wanted = real.value_or(groupNotOurs());
        if (real)
            QCOMPARE(::chown(path.constData(), ::geteuid(), wanted), 0);
        else
            system.pretendOwner(path, ::geteuid(), wanted);
    }
    QCOMPARE(::chmod(path.constData(), mode_t(mode)), 0);
    const struct stat before = statusOf(settings.filePath());

    QCOMPARE(savedHeadlines(), QStringList{});
    struct stat after
    {};
    QCOMPARE(system.lstat(path.constData(), &after), 0);
    QVERIFY(after.st_ino != before.st_ino); // a new file took its place
    QCOMPARE(after.st_uid, ::geteuid());
    QCOMPARE(after.st_gid, wanted);
    QCOMPARE(after.st_mode & 07777, mode_t(mode));
    QCOMPARE(loaded().EntryComments[3][7], newComment);
}

void TestSettingsFileSafety::lockThatCannotBeHad_data()
{
    // clang-format off
    QTest::addColumn<QString>("holder"); // none, flock, lock file
    QTest::addColumn<bool>("flockRefused");
    QTest::addColumn<bool>("fcntlRefused");
    QTest::addColumn<WriteFailure>("failure");
    QTest::newRow("another writer stuck holding the flock") << "flock" << false << false
                                                            << WriteFailure::LockUnavailable;
    QTest::newRow("flock refused, another writer stuck holding the lock file") << "lock file" << true << false
                                                                               << WriteFailure::LockUnavailable;
    QTest::newRow("flock refused, the lock file taken instead") << "none" << true << false << WriteFailure::None;
    QTest::newRow("flock and fcntl locks both refused") << "none" << true << true << WriteFailure::LockUnavailable;
    // clang-format on
}

// A writer that never lets go holds a save up for a few seconds at most, then the save
// fails with the message; where flock is refused a lock file serves instead, and with no
// lock of any kind nothing is written unguarded. The clock of the interface runs at once,
// so the test does not wait the seconds out.
void TestSettingsFileSafety::lockThatCannotBeHad()
{
    QFETCH(QString, holder);
    QFETCH(bool, flockRefused);
    QFETCH(bool, fcntlRefused);
    QFETCH(WriteFailure, failure);
    test::TemporarySettings settings;
    const QByteArray catalogue = smallCatalogue();
    settings.write(catalogue);
    std::optional<StuckWriter> stuck;
    if (holder != "none") {
        stuck.emplace(holder == "lock file");
        QVERIFY(stuck->holding());
    }
    test::FaultInjectingSystem system;
    system.useInstantClock();
    if (flockRefused)
        system.fail(Operation::Flock, ENOLCK);
    if (fcntlRefused)
        system.fail(Operation::FcntlLock, ENOLCK);

    const qint64 start = system.monotonicMs();
    QElapsedTimer real;
    real.start();
    QCOMPARE(writeComment().failure, failure);
    QVERIFY(real.elapsed() < platform::FolderLock::defaultTimeoutMs);
    if (failure == WriteFailure::None) {
        QVERIFY(QFileInfo::exists(settings.folder() + "/.pvd.lock"));
        QCOMPARE(loaded().EntryComments[3][7], newComment);
        return;
    }
    if (holder != "none") // waited for the holder the whole bound, and no longer
        QVERIFY(system.monotonicMs() - start >= platform::FolderLock::defaultTimeoutMs);
    QVERIFY(system.monotonicMs() - start < platform::FolderLock::defaultTimeoutMs + 1000);
    QCOMPARE(savedHeadlines(), QStringList{writeFailed});
    QCOMPARE(settings.read(), catalogue);
    QCOMPARE(strayFiles(settings.folder()), QStringList{});
}

void TestSettingsFileSafety::realLockWait_data()
{
    QTest::addColumn<bool>("withoutFlock");
    QTest::addColumn<bool>("holderLetsGo");
    QTest::newRow("flock held throughout: the wait ends at its bound") << false << false;
    QTest::newRow("lock file held throughout: the wait ends at its bound") << true << false;
    QTest::newRow("flock let go during the wait: taken") << false << true;
    QTest::newRow("lock file let go during the wait: taken") << true << true;
}

// The real clock and the real blocking lock calls: a waiter blocked in the kernel comes back
// when its time is up however long the holder keeps the lock, and takes the lock as soon as
// the holder lets go.
void TestSettingsFileSafety::realLockWait()
{
    QFETCH(bool, withoutFlock);
    QFETCH(bool, holderLetsGo);
    test::TemporarySettings settings;
    settings.write(smallCatalogue());
    StuckWriter stuck(withoutFlock);
    QVERIFY(stuck.holding());
    test::FaultInjectingSystem system; // the real operations, but for flock where refused
    if (withoutFlock)
        system.fail(Operation::Flock, ENOLCK);
    if (holderLetsGo)
        stuck.letGo();
    const platform::FolderLock lock(settings.folder(), holderLetsGo ? 60000 : 200);
    QCOMPARE(lock.isLocked(), holderLetsGo);
}

void TestSettingsFileSafety::settingsFolderWithoutHome_data()
{
    // clang-format off
    QTest::addColumn<QByteArray>("home"); // null: unset
    QTest::addColumn<bool>("fromHome");
    QTest::newRow("HOME set") << QByteArray("/home/set") << true;
    QTest::newRow("HOME unset") << QByteArray() << false;
    QTest::newRow("HOME empty") << QByteArray("") << false;
    QTest::newRow("HOME not absolute") << QByteArray("relative/home") << false;
    // clang-format on
}

// Without a usable HOME (a service, a cleared environment) the settings live in the
// account's home from the password database, not in /.config/pvd.
void TestSettingsFileSafety::settingsFolderWithoutHome()
{
    QFETCH(QByteArray, home);
    QFETCH(bool, fromHome);
    test::TemporarySettings settings;
    const QString accountHome = settings.root() + "/account";
    test::FaultInjectingSystem system;
    system.setAccountHome(encoded(accountHome));
    const test::ScopedEnvironment configHome("XDG_CONFIG_HOME", QByteArray());
    const test::ScopedEnvironment homeVariable("HOME", home);

    const QString expected = (fromHome ? QString::fromUtf8(home) : accountHome) + "/.config/pvd";
    QCOMPARE(platform::settingsDirectory(), expected);
    if (fromHome)
        return;
    QCOMPARE(savedHeadlines(), QStringList{});
    QFile file(expected + "/PVD.INI");
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), "[SEC3]\n7a=" + newComment.toUtf8() + "\n");
}

// What a writer killed between making its temporary file and the rename left behind goes
// at the next save, under the lock; files of other names stay.
void TestSettingsFileSafety::leftoversOfKilledWritersGo()
{
    test::TemporarySettings settings;
    settings.write(smallCatalogue());
    const QStringList ours{".PVD.INI.pvd-a1b2c3", ".PVD.INI.pvd-zzzzzz"};
    const QStringList others{"PVD.INI.backup", ".PVD.INI.pvd-abc", ".PVD.INI.pvd-abcdefg", ".OTHER.INI.pvd-a1b2c3",
                             "PVD.INI.pvd-a1b2c3"};
    for (const QString& name : ours + others)
        QVERIFY(test::writeFile(settings.folder() + '/' + name, "[DOLVU]\nPATH=/copy\n", false));
    QCOMPARE(savedHeadlines(), QStringList{});
    QStringList expected = others;
    expected.sort();
    QCOMPARE(strayFiles(settings.folder()), expected);
}

void TestSettingsFileSafety::fileOfAnotherUserIsRefused_data()
{
    QTest::addColumn<int>("mode");
    QTest::newRow("mode 0644, as root's after a sudo pvd") << 0644;
    QTest::newRow("mode 0666, which the user may write") << 0666;
}

// A settings file of another user's in our own folder is refused as one in another user's
// folder or behind his link is: he could change what it says, and a SAVE would make it ours.
// It is not read, start-up says why, a SAVE says why too and leaves it as it is. As root the
// file really changes hands; for anyone else the interface says it did.
void TestSettingsFileSafety::fileOfAnotherUserIsRefused()
{
    QFETCH(int, mode);
    test::TemporarySettings settings;
    settings.write(smallCatalogue());
    const QByteArray path = encoded(settings.filePath());
    QCOMPARE(::chmod(path.constData(), mode_t(mode)), 0);
    test::FaultInjectingSystem system;
    const uid_t other = ::geteuid() == 65534 ? 65533 : 65534;
    if (::geteuid() == 0 && !test::asUnprivileged())
        QCOMPARE(::chown(path.constData(), other, groupNotOurs()), 0);
    else
        system.pretendOwner(path, other, groupNotOurs());
    const struct stat before = statusOf(settings.filePath());
    const QString cause = QStringLiteral("ファイルまたはフォルダが他のユーザーのものか、他のユーザーが書き込めます。");

    QCOMPARE(loaded().ViewerPath, QString());
    QCOMPARE(settingsRefusalMessage(),
             "設定ファイル " + settings.filePath() + " は読み込めません。\n" + cause + "\nカタログは空で始まります。");
    const test::MessageRecorder recorder;
    WriteSetting(QStringLiteral("SEC3"), QStringLiteral("7a"), newComment, QStringLiteral("pvd.ini"));
    QCOMPARE(recorder.texts(), QStringList{writeFailed + "\n" + cause});
    QCOMPARE(settings.read(), smallCatalogue());
    const struct stat after = statusOf(settings.filePath());
    QCOMPARE(after.st_ino, before.st_ino);
    QCOMPARE(after.st_mode, before.st_mode);
    QCOMPARE(strayFiles(settings.folder()), QStringList{});
}

namespace {

// Gives the settings file what a row's `setup` names: "acl" (a named user who may read and
// write, as setfacl -m adds one), "attributes" (user extended attributes, one empty, one of
// bytes that are no text), "default acl" (its folder's default ACL names a user). False when
// that cannot be made; *unsupported then tells whether the file system has no user attributes.
bool giveTheFile(const QString& setup, const QString& path, bool* unsupported)
{
    const QByteArray file = encoded(path);
    *unsupported = false;
    if (setup.contains("acl") && !setup.contains("default") && !setAcl({"-m", namedUser("rw"), path}))
        return false;
    if (setup.contains("default acl") && !setAcl({"-d", "-m", namedUser("rwx"), QFileInfo(path).path()}))
        return false;
    if (setup.contains("attributes")) {
        static constexpr char binary[] = {'\0', '\xff', '=', '\n'};
        if (::setxattr(file.constData(), "user.origin", "dotfiles", 8, 0) != 0) {
            *unsupported = errno == EOPNOTSUPP;
            return false;
        }
        return ::setxattr(file.constData(), "user.empty", "", 0, 0) == 0
            && ::setxattr(file.constData(), "user.binary", binary, sizeof binary, 0) == 0;
    }
    return true;
}

} // namespace

void TestSettingsFileSafety::saveKeepsWhatTheFileHas_data()
{
    // clang-format off
    QTest::addColumn<QString>("setup");
    QTest::addColumn<QByteArray>("fileSystem");
    QTest::newRow("an ACL naming a user, mode 0640") << "acl" << QByteArray("tmpfs");
    QTest::newRow("user extended attributes") << "attributes" << QByteArray("tmpfs");
    QTest::newRow("an ACL and user extended attributes") << "acl, attributes" << QByteArray("tmpfs");
    QTest::newRow("no ACL, in a folder whose default ACL names a user") << "default acl" << QByteArray("tmpfs");
    QTest::newRow("a file system without extended attributes (ramfs)") << "" << QByteArray("ramfs");
    // clang-format on
}

// A SAVE replaces the file with a new one that has all the old one had beside its contents:
// the same ACL (so the group's rights stay those of the ACL's group entry, not its mask), the
// same extended attributes, the same mode, and no ACL taken from the folder that the old one
// did not have. On a file system of its own in memory, mounted where the user may.
void TestSettingsFileSafety::saveKeepsWhatTheFileHas()
{
    QFETCH(QString, setup);
    QFETCH(QByteArray, fileSystem);
    test::TemporarySettings settings;
    QVERIFY(QDir().mkpath(settings.folder()));
    const auto mounted = ownFileSystem(settings.folder(), fileSystem.constData());
    if (!mounted) {
        QVERIFY2(!inOwnNamespaces(), "no file system of our own even in namespaces of our own");
        passesInOwnNamespaces();
        return;
    }
    settings.write(smallCatalogue());
    const QString path = settings.filePath();
    QCOMPARE(::chmod(encoded(path).constData(), 0640), 0);
    bool unsupported = false;
    if (!giveTheFile(setup, path, &unsupported) && unsupported)
        QSKIP("this kernel's tmpfs holds no user extended attributes (it does from Linux 6.6 on)");
    QVERIFY(!QTest::currentTestFailed() && !unsupported);
    const struct stat before = statusOf(path);
    const QMap<QByteArray, QByteArray> attributes = attributesOf(path);
    QCOMPARE(attributes.contains("system.posix_acl_access"), setup.contains("acl") && !setup.contains("default"));
    QCOMPARE(attributes.contains("user.origin"), setup.contains("attributes"));

    QCOMPARE(savedHeadlines(), QStringList{});
    const struct stat after = statusOf(path);
    QVERIFY(after.st_ino != before.st_ino); // a new file took its place
    QCOMPARE(after.st_mode, before.st_mode);
    QCOMPARE(after.st_gid, before.st_gid);
    QCOMPARE(attributesOf(path), attributes);
    QCOMPARE(loaded().EntryComments[3][7], newComment);
    QCOMPARE(strayFiles(settings.folder()), QStringList{});
}

void TestSettingsFileSafety::neverMoreRightsAtAnyStep_data()
{
    // clang-format off
    QTest::addColumn<QString>("setup");
    QTest::addColumn<int>("mode");
    QTest::newRow("an ACL naming a user, mode 0640") << "acl" << 0640;
    QTest::newRow("no ACL, mode 0640, in a folder whose default ACL names a user") << "default acl" << 0640;
    QTest::newRow("no ACL, mode 0604") << "" << 0604;
    // clang-format on
}

// From the moment it is made until it has the old one's name, the new file gives no one a
// right the old file did not give: not its owning group, not others, not a user its
// folder's default ACL names. It ends with the old file's rights exactly.
void TestSettingsFileSafety::neverMoreRightsAtAnyStep()
{
    QFETCH(QString, setup);
    QFETCH(int, mode);
    test::TemporarySettings settings;
    QVERIFY(QDir().mkpath(settings.folder()));
    const auto mounted = ownFileSystem(settings.folder());
    if (!mounted) {
        QVERIFY2(!inOwnNamespaces(), "no tmpfs even in namespaces of our own");
        passesInOwnNamespaces();
        return;
    }
    settings.write(smallCatalogue());
    const QString path = settings.filePath();
    QCOMPARE(::chmod(encoded(path).constData(), mode_t(mode)), 0);
    bool unsupported = false;
    QVERIFY(giveTheFile(setup, path, &unsupported));
    const QByteArray acl = attributesOf(path).value("system.posix_acl_access");
    const auto before = rightsOf(statusOf(path).st_mode, acl);
    const int othersBefore = before.value({0x20, 0});

    std::optional<RightsRecorder> recorder(std::in_place);
    QVERIFY(writeComment().ok());
    const QList<RightsRecorder::Rights> seen = recorder->seen();
    recorder.reset();
    QVERIFY(seen.size() >= 3);
    for (qsizetype step = 0; step < seen.size(); ++step) {
        const auto rights = rightsOf(seen[step].mode, seen[step].acl);
        for (auto entry = rights.cbegin(); entry != rights.cend(); ++entry) {
            // One whom the old ACL does not name had what others had.
            const int allowed = before.value(entry.key(), othersBefore);
            QVERIFY2((entry.value() & ~allowed) == 0,
                     qPrintable(QStringLiteral("step %1: entry %2:%3 may %4, before %5")
                                    .arg(step)
                                    .arg(entry.key().first)
                                    .arg(entry.key().second)
                                    .arg(entry.value())
                                    .arg(allowed)));
        }
    }
    QCOMPARE(rightsOf(statusOf(path).st_mode, attributesOf(path).value("system.posix_acl_access")), before);
    QCOMPARE(loaded().EntryComments[3][7], newComment);
}

void TestSettingsFileSafety::whatCannotBeKeptKeepsTheFile_data()
{
    // clang-format off
    QTest::addColumn<QString>("setup");
    QTest::addColumn<int>("mode");
    QTest::addColumn<Operation>("refused");
    QTest::addColumn<int>("error");
    QTest::addColumn<WriteFailure>("failure");
    QTest::addColumn<QString>("cause"); // the message's second line before the system's text
    const QString lost = QStringLiteral("新しいファイルに%1を付けられず、保存すると失われます。");
    const QString owner = QStringLiteral("新しいファイルに元のファイルのグループとアクセス権を付けられません。");
    QTest::newRow("a user attribute the file system refuses") << "attributes" << 0640 << Operation::SetAttribute
        << EOPNOTSUPP << WriteFailure::AttributeNotKept << lost.arg("拡張属性 user.origin ");
    QTest::newRow("a user attribute with no room for it") << "attributes" << 0640 << Operation::SetAttribute
        << ENOSPC << WriteFailure::AttributeNotKept << lost.arg("拡張属性 user.origin ");
    QTest::newRow("an ACL the file system refuses") << "acl" << 0640 << Operation::SetAttribute
        << EOPNOTSUPP << WriteFailure::AttributeNotKept << lost.arg("アクセス制御リスト（ACL）");
    QTest::newRow("a group the new file may not have") << "group" << 0640 << Operation::Chown
        << EPERM << WriteFailure::OwnerNotKept << owner;
    QTest::newRow("a mode the new file may not have") << "" << 0640 << Operation::Chmod
        << EPERM << WriteFailure::OwnerNotKept << owner;
    QTest::newRow("a mode refused that the new file has already, as on vfat") << "" << 0600 << Operation::Chmod
        << EPERM << WriteFailure::None << QString();
    // clang-format on
}

// Where the new file cannot have what the old one has (a file system that refuses an
// extended attribute or an ACL, a group or mode the system does not let us give), the SAVE
// fails with a message that names what would be lost, and the file stays as it was, with
// nothing left beside it.
void TestSettingsFileSafety::whatCannotBeKeptKeepsTheFile()
{
    QFETCH(QString, setup);
    QFETCH(int, mode);
    QFETCH(Operation, refused);
    QFETCH(int, error);
    QFETCH(WriteFailure, failure);
    QFETCH(QString, cause);
    test::TemporarySettings settings;
    QVERIFY(QDir().mkpath(settings.folder()));
    const auto mounted = ownFileSystem(settings.folder());
    if (!mounted) {
        QVERIFY2(!inOwnNamespaces(), "no tmpfs even in namespaces of our own");
        passesInOwnNamespaces();
        return;
    }
    settings.write(smallCatalogue());
    const QString path = settings.filePath();
    QCOMPARE(::chmod(encoded(path).constData(), mode_t(mode)), 0);
    bool unsupported = false;
    if (!giveTheFile(setup, path, &unsupported) && unsupported)
        QSKIP("this kernel's tmpfs holds no user extended attributes (it does from Linux 6.6 on)");
    QVERIFY(!QTest::currentTestFailed() && !unsupported);
    const struct stat before = statusOf(path);
    const QMap<QByteArray, QByteArray> attributes = attributesOf(path);
    test::FaultInjectingSystem system;
    if (setup == "group")
        system.pretendOwner(encoded(path), ::geteuid(), groupNotOurs());
    system.fail(refused, error);

    const platform::WriteStatus status = writeComment();
    QCOMPARE(status.failure, failure);
    if (failure == WriteFailure::None) {
        QCOMPARE(loaded().EntryComments[3][7], newComment);
        return;
    }
    QCOMPARE(writeFailureMessage(status), writeFailed + '\n' + cause + "（" + platform::systemErrorText(error) + "）");
    QCOMPARE(savedHeadlines(), QStringList{writeFailed});
    QCOMPARE(settings.read(), smallCatalogue());
    QCOMPARE(statusOf(path).st_ino, before.st_ino);
    QCOMPARE(statusOf(path).st_mode, before.st_mode);
    QCOMPARE(attributesOf(path), attributes);
    QCOMPARE(strayFiles(settings.folder()), QStringList{});
}

void TestSettingsFileSafety::hardLinkedFileIsKept_data()
{
    QTest::addColumn<int>("others"); // names of the file besides the one it is reached by
    QTest::addColumn<bool>("throughLink");
    QTest::newRow("a second name in a dotfiles folder") << 1 << false;
    QTest::newRow("three more names") << 3 << false;
    QTest::newRow("reached through a link of ours, with a second name") << 1 << true;
}

// A settings file with other names (hard links, as a dotfiles folder makes them) is not
// replaced, which would leave those names with the old catalogue, nor written in place,
// which a crash could leave torn under names that nothing of ours repairs: the SAVE says
// so and every name keeps the file as it was. A power cut after any step of that SAVE
// finds the old catalogue whole.
void TestSettingsFileSafety::hardLinkedFileIsKept()
{
    QFETCH(int, others);
    QFETCH(bool, throughLink);
    test::TemporarySettings settings;
    const QString dotfiles = settings.root() + "/dotfiles";
    QVERIFY(QDir().mkpath(dotfiles));
    QVERIFY(QDir().mkpath(settings.folder()));
    const QByteArray catalogue = largeCatalogue();
    const QString file = throughLink ? dotfiles + "/pvd.ini" : settings.filePath();
    QVERIFY(test::writeFile(file, catalogue, false));
    if (throughLink)
        QCOMPARE(::symlink(encoded(file).constData(), encoded(settings.filePath()).constData()), 0);
    QStringList names{file};
    for (int name = 1; name <= others; ++name) {
        names.append(dotfiles + "/PVD.INI." + QString::number(name));
        QCOMPARE(::link(encoded(file).constData(), encoded(names.last()).constData()), 0);
    }
    const struct stat before = statusOf(file);
    test::FaultInjectingSystem system;
    system.modelPowerCuts(encoded(QFileInfo(file).canonicalPath()), encoded(QFileInfo(file).fileName()));

    const QList<platform::ProfileValue> save{
        {"SEC3", "SECNAME", "three"}, {"SEC3", "7a", newComment}, {"SEC3", "7b", "/d/7"}};
    const platform::WriteStatus status = writeSettingsUnreported(save, "pvd.ini");
    QCOMPARE(status.failure, WriteFailure::HardLinked);
    QCOMPARE(writeFailureMessage(status),
             writeFailed + "\nファイルには別の名前（ハードリンク）が" + QString::number(others)
                 + "個あり、保存するとそれらに古い内容が残ります。シンボリックリンクにしてください。");
    for (const QString& name : names) {
        QFile kept(name);
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), catalogue);
        QCOMPARE(statusOf(name).st_ino, before.st_ino);
        QCOMPARE(statusOf(name).st_nlink, before.st_nlink);
    }
    const QList<std::optional<QByteArray>>& images = system.powerCutImages();
    QVERIFY(!images.isEmpty());
    for (qsizetype step = 0; step < images.size(); ++step)
        QVERIFY2(images[step] == catalogue, qPrintable(QStringLiteral("lost after step %1").arg(step + 1)));
    QCOMPARE(strayFiles(settings.folder(), {"PVD.INI"}), QStringList{});
    QCOMPARE(strayFiles(dotfiles, QStringList{"pvd.ini"} + QDir(dotfiles).entryList({"PVD.INI.*"})), QStringList{});
}

void TestSettingsFileSafety::rollbackKeepsAnotherProgramsFile_data()
{
    QTest::addColumn<bool>("existing");
    QTest::newRow("no catalogue before") << false;
    QTest::newRow("a catalogue before") << true;
}

// A write whose new file is in place when the folder's sync fails takes it back; when
// another program has put a file of its own there meanwhile, that file stays.
void TestSettingsFileSafety::rollbackKeepsAnotherProgramsFile()
{
    QFETCH(bool, existing);
    test::TemporarySettings settings;
    if (existing)
        settings.write(smallCatalogue());
    else
        QVERIFY(QDir().mkpath(settings.folder()));
    const QByteArray theirs = "[OTHER]\nPROGRAM=its own\n";
    test::FaultInjectingSystem system;
    system.fail(Operation::FolderSync, EIO);
    system.atStep(Operation::FolderSync, [&] {
        const QString temporary = settings.folder() + "/other.tmp";
        QVERIFY(test::writeFile(temporary, theirs, false));
        QCOMPARE(::rename(encoded(temporary).constData(), encoded(settings.filePath()).constData()), 0);
    });
    QCOMPARE(writeComment().failure, WriteFailure::WriteError);
    QCOMPARE(settings.read(), theirs);
    QCOMPARE(strayFiles(settings.folder()), QStringList{});
}

// A fault-injecting system that goes while a worker's call is inside it returns only once the
// call is done, so that no thread is left inside it; the interface the services use stays the
// process's own throughout, and no other can be installed once they have used it.
void TestSettingsFileSafety::systemInterfaceGoesOnceItsCallsAreDone()
{
    platform::SystemInterface& installed = platform::systemInterface();
    test::ForwardingSystem other;
    QVERIFY(!platform::installSystemInterface(other));
    QCOMPARE(&platform::systemInterface(), &installed);

    std::optional<test::FaultInjectingSystem> system(std::in_place);
    test::FaultInjectingSystem* const inside = &*system;
    QSemaphore entered;
    std::atomic<bool> gone{false};
    std::atomic<bool> goneBeforeDone{true};
    system->atStep(Operation::Create, [&] {
        entered.release();
        // Its going is under way: later calls go elsewhere already.
        while (test::FaultInjectingSystem::current() == inside)
            std::this_thread::yield();
        goneBeforeDone = gone.load();
    });
    const QTemporaryDir folder;
    const QString file = folder.filePath(QStringLiteral("created"));
    std::thread worker([&] {
        const int descriptor = platform::systemInterface().open(encoded(file).constData(), O_CREAT | O_WRONLY, 0600);
        if (descriptor >= 0)
            platform::systemInterface().close(descriptor);
    });
    entered.acquire();
    system.reset();
    gone = true;
    worker.join();
    QVERIFY(!goneBeforeDone);
    QCOMPARE(&platform::systemInterface(), &installed);
}

void TestSettingsFileSafety::powerCutAtAnyStep_data()
{
    // clang-format off
    QTest::addColumn<bool>("existing");     // a catalogue is there before the SAVE
    QTest::addColumn<bool>("named");        // the file system has no unnamed files
    QTest::addColumn<QString>("leftOut");   // the sync the write is made without
    QTest::addColumn<bool>("lost");         // a power cut at some step loses the catalogue
    QTest::newRow("every sync, unnamed new file") << true << false << "" << false;
    QTest::newRow("every sync, named new file") << true << true << "" << false;
    QTest::newRow("every sync, no catalogue before") << false << false << "" << false;
    QTest::newRow("without the new file's sync, unnamed") << true << false << "file" << true;
    QTest::newRow("without the new file's sync, named") << true << true << "file" << true;
    QTest::newRow("without the new file's sync, no catalogue before") << false << false << "file" << true;
    QTest::newRow("without the folder's sync, unnamed") << true << false << "folder" << true;
    QTest::newRow("without the folder's sync, named") << true << true << "folder" << true;
    // clang-format on
}

// A SAVE with a power cut after any one of its steps: the catalogue that the disk then holds
// is the old one or the new one, whole, and the new one once the SAVE has said it is done.
// Made without either of its syncs, the same SAVE loses the catalogue at some step, so each
// of them is needed.
void TestSettingsFileSafety::powerCutAtAnyStep()
{
    QFETCH(bool, existing);
    QFETCH(bool, named);
    QFETCH(QString, leftOut);
    QFETCH(bool, lost);
    test::TemporarySettings settings;
    std::optional<QByteArray> before;
    if (existing) {
        settings.write(largeCatalogue());
        before = largeCatalogue();
    } else {
        QVERIFY(QDir().mkpath(settings.folder()));
    }
    const QList<platform::ProfileValue> save{
        {"SEC3", "SECNAME", "three"}, {"SEC3", "7a", newComment}, {"SEC3", "7b", "/d/7"}};
    std::optional<QByteArray> after;
    {
        // The bytes a SAVE makes, found by making it once.
        test::TemporarySettings copy;
        if (before)
            copy.write(*before);
        QVERIFY(writeSettingsUnreported(save, "pvd.ini").ok());
        after = copy.read();
    }
    test::FaultInjectingSystem system;
    if (named)
        system.refuseUnnamedFiles();
    if (!leftOut.isEmpty())
        system.dropSyncs(leftOut == "file" ? Operation::FileSync : Operation::FolderSync);
    const QByteArray folder = encoded(QFileInfo(settings.folder()).canonicalFilePath());
    system.modelPowerCuts(folder, "PVD.INI");
    QVERIFY(writeSettingsUnreported(save, "pvd.ini").ok());
    QCOMPARE(settings.read(), *after);

    const QList<std::optional<QByteArray>>& images = system.powerCutImages();
    QVERIFY(images.size() > 5);
    int lostAt = -1;
    for (qsizetype step = 0; step < images.size() && lostAt < 0; ++step) {
        if (images[step] != before && images[step] != after)
            lostAt = int(step);
    }
    // Done, the SAVE has to be on the disk.
    if (lostAt < 0 && images.last() != after)
        lostAt = int(images.size() - 1);
    QVERIFY2((lostAt >= 0) == lost,
             qPrintable(QStringLiteral("lost after step %1 of %2").arg(lostAt + 1).arg(images.size())));
}

QTEST_MAIN(TestSettingsFileSafety)
#include "test_settings_file_safety.moc"
