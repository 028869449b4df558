// An interface to the operating system for tests: the real one, with the faults a test asks
// for, in the manner of leveldb's fault-injection test environment.
#pragma once

#include "forwarding_system.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QStringList>

#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

namespace test {

// Makes `system` the interface the test process's calls go to (null: the real system) and
// returns the one they went to before, once no call that went there is in flight: what a
// FaultInjectingSystem does as it comes and goes, for a test's interface of another kind.
platform::SystemInterface* useSystem(platform::SystemInterface* system);

// A process that links this installs, before main, an interface of its own as the services'
// systemInterface() for good: while a FaultInjectingSystem is alive, every call goes to it,
// else to the real system. So a test sets up the faults it wants by making one and setting
// them before it starts what uses them. The one made last counts; when it goes, the one made
// before counts again, once every call that went to it has returned (a held folder let go
// first), so that no thread is left inside it.
// Every call goes to the real system unless a fault is set for it. The faults of program
// start reach into the processes that a start forks, which take a copy of them.
//
// The lists' disk threads call openFolder, readFolder, statAt, accessAt, stat and lstat, the
// program's start and settings writer threads the rest: the faults are only read there, set
// by the test thread before it starts what uses them, and what the calls write down is guarded.
class FaultInjectingSystem final : public ForwardingSystem
{
public:
    enum class Operation {
        Create,     // open() with O_CREAT or O_TMPFILE
        Read,       // pread() of a settings file
        Write,      // write() of a new file
        FileSync,   // fdatasync() of a new file
        FolderSync, // fsync() of a folder
        Close,      // close() of a file opened for writing
        Rename,
        Link,         // linkAt() of a new file
        Chown,        // fchown() of a new file
        Chmod,        // fchmod() of a new file
        SetAttribute, // setAttribute() or removeAttribute() of an extended attribute of a new file
        Flock,
        FcntlLock,
        Pipe,      // pipe2() of the pipes of a program start
        Fork,      // fork() of the caller, the first step of a program start
        InnerFork, // the fork in the started program's new session that makes its process
        Exec,      // execve() of the program, every file a PATH search tries
    };
    static constexpr int operationCount = int(Operation::Exec) + 1;

    FaultInjectingSystem();
    ~FaultInjectingSystem() override;
    Q_DISABLE_COPY_MOVE(FaultInjectingSystem)

    // The one the calls go to now, or null.
    static FaultInjectingSystem* current();

    // Every later call of `operation` fails with `error` (not 0) and does nothing.
    void fail(Operation operation, int error);
    // The process kills itself (SIGKILL) as `operation` is about to be made, as a writer
    // killed at that step of its work.
    void killAt(Operation operation) { m_killAt = int(operation); }
    // `action` runs once, as `operation` is about to be made: another program's doing at that
    // moment. Not for the operations of program start, which forked copies make.
    void atStep(Operation operation, std::function<void()> action)
    {
        m_actions[std::size_t(operation)] = std::move(action);
    }
    // open() with O_TMPFILE fails with EOPNOTSUPP, as on a file system without unnamed files.
    void refuseUnnamedFiles() { m_unnamedRefused = true; }
    // Every fdatasync() or fsync() of a file (FileSync) or of a folder (FolderSync) returns 0
    // and does nothing: a program that leaves that sync out.
    void dropSyncs(Operation kind) { m_droppedSyncs[std::size_t(kind == Operation::FolderSync)] = true; }

    // The power cut model. From now on the system keeps, for the files in `folder` and for
    // the folder's entries, what is on the disk for good: a file's data as its last
    // fdatasync() or fsync() left it, the folder's entries (names and the files they name)
    // as its last fsync() left them; what a file held and the folder named when the model
    // began counts as on the disk. After every call made through the system it notes what
    // the file `name` in `folder` would then be after a power cut, unsynced data and
    // unsynced renames and links lost.
    void modelPowerCuts(const QByteArray& folder, const QByteArray& name);
    // What the modelled file would be after a power cut right after each call, in order:
    // its bytes (empty when its data never reached the disk), or nothing when no file has
    // its name.
    const QList<std::optional<QByteArray>>& powerCutImages() const { return m_powerCutImages; }
    // Writes succeed for `bytes` bytes in all, the one that crosses the limit is cut short
    // there (as on a disk that fills up), and every write after fails with `error`.
    void limitWrites(qint64 bytes, int error);
    // stat() and lstat() of exactly this path, and fstat() of a descriptor opened by it,
    // report this owner and group, as if the file had been given away (which only root can
    // do for real), and accessAt() of it answers from its mode bits, as the kernel answers a
    // user without privileges. From then on an fchown() to this owner and group is not made but
    // pretended for the file of that descriptor, as root could have made it, and a rename
    // takes what is pretended for a file along to its new name.
    void pretendOwner(const QByteArray& path, uid_t owner, gid_t group)
    {
        const std::lock_guard<std::recursive_mutex> records(m_recordsMutex);
        m_owners.insert(path, {owner, group});
    }
    // Opening `folder` to read it fails with `error`, and so does every stat, lstat, open and
    // folder opening of a path inside it, as for a folder without read and search permission
    // (EACCES). The folder's own status is still there, as its parent allows. Paths are
    // compared as given, byte for byte.
    void denyFolder(const QByteArray& folder, int error = EACCES)
    {
        const std::lock_guard<std::mutex> lock(m_faultsMutex);
        m_deniedFolders.append({folder, error});
    }
    // `folder` opens, but every read of its entries fails with `error`, as on a volume whose
    // medium cannot be read (EIO).
    void failFolderRead(const QByteArray& folder, int error)
    {
        const std::lock_guard<std::mutex> lock(m_faultsMutex);
        m_folderReadFaults.insert(folder, error);
    }
    // Until releaseHeldFolder(), `folder` answers as a volume whose server is gone: every read
    // of its entries (readFolder, listFolder) waits, and so does every stat, lstat, open and
    // folder opening of a path inside it, but for paths through the entries named in `known`
    // (those the system has looked up already), which answer; so does a status call (stat,
    // statAt, accessAt) that follows a link into it. The folder's own status and opening
    // answer, as its parent does. A wait ends by itself after `bound`, so that a test
    // that waits on one fails rather than hangs. Paths are compared as given, byte for byte.
    // May be called while other threads use the system.
    void holdFolder(const QByteArray& folder, const QList<QByteArray>& known,
                    std::chrono::milliseconds bound = std::chrono::seconds(10));
    // Lets the held folder answer again: the calls waiting on it go on.
    void releaseHeldFolder();
    // The calls waiting on the held folder now.
    int heldCalls();
    // Every status (statAt) of an entry of this name, in whatever folder, fails with `error`,
    // as for a file on a medium that cannot be read (EIO), or one removed meanwhile (ENOENT).
    void failStatusOf(const QByteArray& name, int error)
    {
        const std::lock_guard<std::mutex> lock(m_faultsMutex);
        m_statusFaults.insert(name, error);
    }
    // The mount table read from now on, in place of the machine's own.
    void setMountTable(const QByteArray& table)
    {
        const std::lock_guard<std::mutex> lock(m_faultsMutex);
        m_mountTable = table;
    }
    // What the password database says of the account's home.
    void setAccountHome(const QByteArray& home)
    {
        const std::lock_guard<std::mutex> lock(m_faultsMutex);
        m_accountHome = home;
    }
    // No locale is there: hasLocale() answers false for every name.
    void hideLocales() { m_localesHidden = true; }
    // Waits for a lock take no time: they move a clock of the system's own forward instead.
    void useInstantClock() { m_instantClock = true; }

    // From now on, the calls made on the calling thread that ask a file system about a path,
    // an entry or an open file (open, stat, lstat, fstat, readLink, openFolder, readFolder,
    // statAt, accessAt, listFolder) are written down, those written down so far forgotten:
    // what the window's thread asks of the volumes. recordedCalls() gives them, each as the
    // call's name and its path or entry ("stat /a/b").
    void recordCallsOfThisThread();
    QStringList recordedCalls() const;

    // The folders synced with fsync(), in order, as they were opened.
    const QList<QByteArray>& syncedFolders() const { return m_syncedFolders; }
    // The reads of folder entries made so far (readFolder), the last one of each folder
    // finding its end.
    int folderReads() const { return m_folderReads.load(); }
    // The files created with O_CREAT, in order.
    const QList<QByteArray>& createdFiles() const { return m_createdFiles; }

    int open(const char* path, int flags, mode_t mode) override;
    int close(int descriptor) override;
    ssize_t pread(int descriptor, void* buffer, size_t size, off_t offset) override;
    ssize_t write(int descriptor, const void* buffer, size_t size) override;
    int fdatasync(int descriptor) override;
    int fsync(int descriptor) override;
    int fstat(int descriptor, struct stat* status) override;
    int stat(const char* path, struct stat* status) override;
    int lstat(const char* path, struct stat* status) override;
    int fchown(int descriptor, uid_t owner, gid_t group) override;
    int fchmod(int descriptor, mode_t mode) override;
    int setAttribute(int descriptor, const char* name, const void* value, size_t size, int flags) override;
    int removeAttribute(int descriptor, const char* name) override;
    int rename(const char* from, const char* to) override;
    int unlink(const char* path) override;
    int linkAt(int fromDirectory, const char* from, int toDirectory, const char* to, int flags) override;
    int flock(int descriptor, int operation) override;
    int setLock(int descriptor, const struct flock* lock) override;
    int waitForLock(int descriptor, const struct flock* lock, int milliseconds) override;
    int openFolder(const char* path) override;
    ssize_t readFolder(int descriptor, void* buffer, size_t size) override;
    int statAt(int directory, const char* name, struct stat* status) override;
    int accessAt(int directory, const char* name, int mode) override;
    QList<QByteArray> listFolder(const char* path) override;
    QByteArray mountTable() override;
    QByteArray accountHome() override;
    bool hasLocale(const char* name) override { return !m_localesHidden && next().hasLocale(name); }
    qint64 monotonicMs() override;
    int pipe(int descriptors[2], int flags) override;
    pid_t fork() override;
    pid_t forkWithoutHandlers() override;
    int execve(const char* file, char* const arguments[], char* const environment[]) override;
    QByteArray readLink(const char* path) override;

private:
    // True, with errno set, when `operation` is to fail. Async-signal-safe: a forked copy
    // of the process asks it between fork and exec.
    bool faulty(Operation operation);
    // True, with errno set, when `path` lies inside a folder that denyFolder denies.
    bool deniedInside(const char* path) const;
    bool hasFolderReadFaults() const;
    int folderReadFault(const char* path) const;
    // The stat result with the owner and group pretended for `path`, if any.
    int withPretendedOwner(const char* path, int result, struct stat* status) const;
    // Whether `path` is a path inside the held folder that does not answer now.
    bool heldInside(const char* path);
    bool heldEntry(int directory, const char* name);
    // Whether `name` (in the folder open at `directory`, or AT_FDCWD) is a link, or a chain of
    // links, that leads into the held folder.
    bool linksIntoHeld(int directory, const char* name);
    // Waits while a folder is held, at most until the hold's bound.
    void waitWhileHeld();
    // Writes the call down when it is made on the thread whose calls are recorded. A forked
    // copy of the process, whose one thread is another, takes no lock here.
    void noteCall(const char* call, const char* what);
    // Kills the process when it is to be killed at `operation`. Async-signal-safe.
    void killIfAt(Operation operation);
    // Whether a sync of that kind is to be left out.
    bool dropped(bool folder) const { return m_droppedSyncs[std::size_t(folder)]; }

    // What the power cut model keeps (see modelPowerCuts).
    struct PowerCutModel
    {
        QByteArray folder;
        QByteArray name;
        ino_t folderInode = 0;
        // Files by a number of the model's own: the system gives a freed inode to the next file.
        QHash<ino_t, int> fileOfInode;
        int files = 0;
        QHash<QByteArray, int> syncedEntries; // the folder's entries on the disk
        QHash<int, QByteArray> syncedData;    // each file's data on the disk
        QHash<int, QByteArray> data;          // each file's data as written so far
        QHash<int, int> open;                 // the files of the folder open to write, by descriptor
    };
    // The folder's entries as they are now: name and file.
    QHash<QByteArray, int> entriesNow();
    // Notes what a power cut now would leave of the modelled file.
    void notePowerCut();

    platform::SystemInterface* m_previous = nullptr;
    std::array<int, operationCount> m_faults{}; // by Operation: the errno to fail with, 0 for none
    int m_killAt = -1;
    std::array<std::function<void()>, operationCount> m_actions;
    bool m_unnamedRefused = false;
    std::atomic<bool> m_localesHidden{false};
    std::array<bool, 2> m_droppedSyncs{}; // of files, of folders
    std::optional<PowerCutModel> m_model;
    QList<std::optional<QByteArray>> m_powerCutImages;
    QHash<int, std::pair<uid_t, gid_t>> m_unnamedOwners; // pretended for files opened with O_TMPFILE
    // Guards what the calls write down (the open files, the owners pretended, the files
    // created, the folders synced, the power cut model): the lists' disk threads and the
    // program's start and settings writer threads call in while the test thread does. Taken
    // once the real call has returned, never while a call waits.
    mutable std::recursive_mutex m_recordsMutex;
    QHash<int, QByteArray> m_paths;
    QHash<QByteArray, std::pair<uid_t, gid_t>> m_owners;
    QHash<int, bool> m_writable;
    std::optional<qint64> m_writeRoom;
    int m_writeError = 0;
    // Guards the faults of the lists' calls, which may be set while disk threads still at
    // work from before the system came call in.
    mutable std::mutex m_faultsMutex;
    QList<std::pair<QByteArray, int>> m_deniedFolders;
    QHash<QByteArray, int> m_folderReadFaults;
    QHash<QByteArray, int> m_statusFaults; // by the entry's name, its last path component
    // The folders open whose reads are to fail, by descriptor, and the error; set by the
    // threads that open them.
    std::mutex m_failingReadsMutex;
    QHash<int, int> m_failingReads;
    std::atomic<int> m_folderReads{0};
    // The held folder and what answers in it; guarded by m_holdMutex, as is the list of
    // descriptors open on it (set by the threads that open them).
    std::mutex m_holdMutex;
    std::condition_variable m_holdChanged;
    std::optional<QByteArray> m_heldFolder;
    QList<QByteArray> m_heldKnown;
    std::chrono::steady_clock::time_point m_holdEnds;
    QList<int> m_heldDescriptors;
    int m_heldCalls = 0;
    std::optional<QByteArray> m_accountHome;
    std::optional<QByteArray> m_mountTable;
    bool m_instantClock = false;
    qint64 m_clockOffset = 0;
    std::atomic<std::thread::id> m_recordedThread{}; // none until recordCallsOfThisThread()
    mutable std::mutex m_callsMutex;                 // guards m_recordedCalls
    QStringList m_recordedCalls;
    QList<QByteArray> m_syncedFolders;
    QList<QByteArray> m_createdFiles;
};

} // namespace test
