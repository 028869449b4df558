/*
 * Passes the test process's system calls through one process-wide forwarder to the fault-injecting
 * system current at that moment, or to the real system when there is none. The overrides below
 * first deal with what was asked for beforehand, a wait on a held folder or an error put in errno,
 * and otherwise hand the call to next(). After a real call that changes files they write down what
 * it did under m_recordsMutex, and from these records come the pretended owners and the power cut
 * images. A change of the current system has to let the calls still inside the old one finish, so
 * the forwarder counts them in two alternating epochs.
 */
#include "fault_injecting_system.h"

#include <QDir>
#include <QFile>
#include <QStringList>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace test {
namespace {

// The test process's interface to the system: each call goes to the fault-injecting system
// current when it is made, or to the real system. Calls are counted by the epoch they began
// in, so that a change of the current one can wait for the calls that may have gone to the
// one before.
class TestProcessSystem final : public ForwardingSystem
{
public:
    platform::SystemInterface* current() const { return m_current.load(); }

    // Makes `system` (null: the real one) the one later calls go to, and returns once no
    // call that began before is in flight.
    void makeCurrent(platform::SystemInterface* system)
    {
        // The new system is stored before the epoch flips, so a call counted in the new epoch
        // cannot still pick the old one. With epoch 0 at the start, later calls count in
        // m_calls[1] and this waits for m_calls[0] to run down. It must not be reached from inside
        // a call of the system, such as an atStep action, as it would wait for that call itself.
        m_current.store(system);
        const int before = m_epoch.load();
        m_epoch.store(1 - before);
        std::atomic<int>& calls = m_calls[std::size_t(before)];
        // wait() returns on a change of the value, not at zero: with two calls in flight, the end
        // of the first wakes this at 1 and the loop waits again.
        for (int inFlight = calls.load(); inFlight != 0; inFlight = calls.load())
            calls.wait(inFlight);
    }

protected:
    Call forward() override
    {
        for (;;) {
            // Counting first and then reading the epoch again closes a gap: if the epoch flips
            // between this load and the increment, makeCurrent() may already have seen zero and
            // returned, and this call could otherwise enter a system about to be destroyed.
            const int epoch = m_epoch.load();
            std::atomic<int>& calls = m_calls[std::size_t(epoch)];
            ++calls;
            if (m_epoch.load() == epoch) {
                platform::SystemInterface* system = m_current.load();
                // The counter's address goes along with the call, so its end is taken off the
                // epoch it began in, even if the epoch has flipped since.
                return Call(system != nullptr ? *system : next(), &TestProcessSystem::callDone, &calls);
            }
            callDone(&calls); // the epoch changed meanwhile: counted in the new one
        }
    }

private:
    static void callDone(void* counter)
    {
        auto& calls = *static_cast<std::atomic<int>*>(counter);
        --calls;
        // Wakes makeCurrent(), which may be asleep on this counter. That holds for the retry in
        // forward() too, whose short-lived count it may have seen.
        calls.notify_all();
    }

    std::atomic<platform::SystemInterface*> m_current{nullptr};
    // 0 or 1, the index into m_calls of the counter that new calls use.
    std::atomic<int> m_epoch{0};
    std::array<std::atomic<int>, 2> m_calls{};
};

// A function-local static is built on first use, so it is there when the initializer of
// `installed` below asks for it during static initialization.
TestProcessSystem& testProcessSystem()
{
    static auto* system = new TestProcessSystem; // threads ending after main still call it
    return *system;
}

// Installed before main runs, so before the services ask for an interface.
const bool installed = platform::installSystemInterface(testProcessSystem());

} // namespace

platform::SystemInterface* useSystem(platform::SystemInterface* system)
{
    if (!installed)
        qFatal("The test's interface to the system could not be installed before the program's first call");
    // Null when calls went to the real system, and null handed back to useSystem() restores just
    // that.
    platform::SystemInterface* previous = testProcessSystem().current();
    testProcessSystem().makeCurrent(system);
    return previous;
}

FaultInjectingSystem::FaultInjectingSystem()
{
    // Calls come here from the moment it is current, on the disk threads still at work too:
    // only once every member is made.
    m_previous = useSystem(this);
}

FaultInjectingSystem::~FaultInjectingSystem()
{
    // Calls waiting on the held folder count as in flight, so without this useSystem() would block
    // until the hold's bound ran out.
    releaseHeldFolder();
    // The members are destroyed after this body, so the wait inside useSystem() is what keeps
    // other threads from using them too late. Systems must go in the reverse order of their
    // making, since this puts back the one found at construction.
    useSystem(m_previous); // once no call is inside this one
}

FaultInjectingSystem* FaultInjectingSystem::current()
{
    // Null also when useSystem() made an interface of another kind current.
    return dynamic_cast<FaultInjectingSystem*>(testProcessSystem().current());
}

void FaultInjectingSystem::fail(Operation operation, int error)
{
    // Stays in force until set again; 0 takes the fault away, as faulty() reads 0 as none.
    m_faults[std::size_t(operation)] = error;
}

void FaultInjectingSystem::limitWrites(qint64 bytes, int error)
{
    // The room left, which write() counts down; with 0 the very next write fails.
    m_writeRoom = bytes;
    m_writeError = error;
}

void FaultInjectingSystem::holdFolder(const QByteArray& folder, const QList<QByteArray>& known,
                                      std::chrono::milliseconds bound)
{
    const std::lock_guard<std::mutex> lock(m_holdMutex);
    m_heldFolder = folder;
    m_heldKnown = known;
    // One deadline shared by all waiters, not a time for each: with a bound of 10 s, a call
    // arriving after 9 s waits 1 s, and one arriving after 11 s goes straight on.
    m_holdEnds = std::chrono::steady_clock::now() + bound;
    // Descriptors are gathered by openFolder() from here on; numbers noted for an earlier hold may
    // belong to other folders by now.
    m_heldDescriptors.clear();
}

void FaultInjectingSystem::releaseHeldFolder()
{
    {
        const std::lock_guard<std::mutex> lock(m_holdMutex);
        m_heldFolder.reset();
    }
    // Notified once the mutex is free, so that the woken threads do not run straight into it.
    m_holdChanged.notify_all();
}

int FaultInjectingSystem::heldCalls()
{
    const std::lock_guard<std::mutex> lock(m_holdMutex);
    return m_heldCalls;
}

bool FaultInjectingSystem::heldInside(const char* path)
{
    const std::lock_guard<std::mutex> lock(m_holdMutex);
    if (!m_heldFolder)
        return false;
    const QByteArrayView asked(path);
    const QByteArray& folder = *m_heldFolder;
    // The slash must follow the folder's name and something must follow the slash. With "/m/share"
    // held, "/m/share2/a", "/m/share" and "/m/share/" are not inside, while "/m/share/a/b" is.
    if (asked.size() <= folder.size() + 1 || !asked.startsWith(folder) || asked[folder.size()] != '/')
        return false;
    const QByteArrayView rest = asked.sliced(folder.size() + 1);
    const qsizetype slash = rest.indexOf('/');
    // The first component below the folder decides: for "/m/share/a/b" it is "a", so if "a" is
    // known everything beneath it answers too.
    return !m_heldKnown.contains(slash < 0 ? rest : rest.first(slash));
}

void FaultInjectingSystem::waitWhileHeld()
{
    std::unique_lock<std::mutex> lock(m_holdMutex);
    // Counted before the wait, so a test can poll heldCalls() to learn that a thread has arrived.
    // wait_until() frees the mutex meanwhile, which lets that poll and releaseHeldFolder() in.
    ++m_heldCalls;
    m_holdChanged.wait_until(lock, m_holdEnds, [this] { return !m_heldFolder; });
    --m_heldCalls;
}

void FaultInjectingSystem::killIfAt(Operation operation)
{
    // The initial -1 matches no operation. SIGKILL cannot be caught, so no destructor or exit
    // handler tidies up after the step.
    if (m_killAt == int(operation))
        ::kill(::getpid(), SIGKILL);
}

bool FaultInjectingSystem::faulty(Operation operation)
{
    killIfAt(operation);
    // The slot is emptied before the action runs, so an action that makes the same operation
    // itself does not start over. The fault is read afterwards, so an action may also set one for
    // the very call it precedes.
    if (std::function<void()>& action = m_actions[std::size_t(operation)])
        std::exchange(action, {})();
    const int error = m_faults[std::size_t(operation)];
    if (error == 0)
        return false;
    // Set last, so that system calls made by the action cannot overwrite it.
    errno = error;
    return true;
}

bool FaultInjectingSystem::hasFolderReadFaults() const
{
    const std::lock_guard<std::mutex> lock(m_faultsMutex);
    return !m_folderReadFaults.isEmpty();
}

int FaultInjectingSystem::folderReadFault(const char* path) const
{
    const std::lock_guard<std::mutex> lock(m_faultsMutex);
    // value() gives 0 for a folder without a fault, which callers take as no error.
    return m_folderReadFaults.value(QByteArray(path));
}

QByteArray FaultInjectingSystem::mountTable()
{
    {
        const std::lock_guard<std::mutex> lock(m_faultsMutex);
        // An optional rather than a test for emptiness, so that a test can also set an empty
        // table.
        if (m_mountTable)
            return *m_mountTable;
    }
    return next().mountTable();
}

QByteArray FaultInjectingSystem::accountHome()
{
    {
        const std::lock_guard<std::mutex> lock(m_faultsMutex);
        if (m_accountHome)
            return *m_accountHome;
    }
    return next().accountHome();
}

bool FaultInjectingSystem::deniedInside(const char* path) const
{
    const QByteArrayView asked(path);
    const std::lock_guard<std::mutex> lock(m_faultsMutex);
    for (const auto& [folder, error] : m_deniedFolders) {
        // With "/a/b" denied, "/a/b/c" matches but "/a/bc" and "/a/b" itself do not; openFolder()
        // checks the folder itself, whose status must still answer.
        if (asked.size() > folder.size() && asked.startsWith(folder) && asked[folder.size()] == '/') {
            errno = error;
            return true;
        }
    }
    return false;
}

int FaultInjectingSystem::open(const char* path, int flags, mode_t mode)
{
    noteCall("open", path);
    if (heldInside(path))
        waitWhileHeld();
    if (deniedInside(path))
        return -1;
    // On Linux O_TMPFILE contains the O_DIRECTORY bit, so the whole mask is compared; a test for
    // any common bit would take a plain folder opening for an unnamed file.
    const bool unnamed = (flags & O_TMPFILE) == O_TMPFILE;
    if ((flags & O_CREAT) != 0 || unnamed) {
        if (faulty(Operation::Create))
            return -1;
        if (unnamed && m_unnamedRefused) {
            errno = EOPNOTSUPP;
            return -1;
        }
    }
    const int descriptor = next().open(path, flags, mode);
    const std::lock_guard<std::recursive_mutex> records(m_recordsMutex);
    if (descriptor < 0)
        return descriptor;
    const bool writable = (flags & O_ACCMODE) != O_RDONLY;
    m_paths.insert(descriptor, unnamed ? QByteArray() : QByteArray(path)); // an unnamed file has no path yet
    m_writable.insert(descriptor, writable);
    if ((flags & O_CREAT) != 0)
        m_createdFiles.append(path);
    const QByteArrayView opened(path);
    // The model follows files directly in its folder: for "/d" it takes "/d/a" but not "/d/sub/a".
    // An unnamed file is opened with the folder itself as its path.
    if (m_model && writable
        && (unnamed ? opened == m_model->folder
                    : opened.startsWith(m_model->folder + '/')
                          && !opened.sliced(m_model->folder.size() + 1).contains('/'))) {
        struct stat status;
        if (next().fstat(descriptor, &status) == 0) {
            // A file made now, or emptied, is a new one with nothing on the disk.
            if (unnamed || status.st_size == 0 || !m_model->fileOfInode.contains(status.st_ino)) {
                // The fresh number keeps the old content apart. If file 3 is emptied on opening it
                // becomes file 4, while the synced entry still names 3, so a power cut image shows
                // the old bytes until the folder is synced.
                const int file = ++m_model->files;
                m_model->fileOfInode.insert(status.st_ino, file);
                m_model->data.insert(file, {});
            }
            m_model->open.insert(descriptor, m_model->fileOfInode.value(status.st_ino));
        }
    }
    notePowerCut();
    return descriptor;
}

int FaultInjectingSystem::close(int descriptor)
{
    // Held across the real close, with the records removed first: the kernel may give the number
    // to another thread's open() at once, and that open's records must not be the ones erased
    // here.
    const std::lock_guard<std::recursive_mutex> records(m_recordsMutex);
    // take() gives false for a descriptor not recorded here or opened for reading, so those closes
    // meet no kill or fault.
    const bool writable = m_writable.take(descriptor);
    if (writable)
        killIfAt(Operation::Close);
    m_paths.remove(descriptor);
    m_unnamedOwners.remove(descriptor);
    if (m_model)
        m_model->open.remove(descriptor);
    const int result = next().close(descriptor);
    notePowerCut();
    // The fault comes after the real close, since Linux frees the descriptor even when close()
    // reports an error. A test thus sees the failure without leaking the descriptor.
    if (writable && faulty(Operation::Close))
        return -1;
    return result;
}

ssize_t FaultInjectingSystem::pread(int descriptor, void* buffer, size_t size, off_t offset)
{
    if (faulty(Operation::Read))
        return -1;
    return next().pread(descriptor, buffer, size, offset);
}

ssize_t FaultInjectingSystem::write(int descriptor, const void* buffer, size_t size)
{
    if (faulty(Operation::Write))
        return -1;
    if (m_writeRoom) {
        if (*m_writeRoom <= 0) {
            errno = m_writeError;
            return -1;
        }
        // With room for 100 bytes, a first write of 60 goes through, a second of 60 is cut to 40,
        // and the third fails with m_writeError.
        size = size_t(qMin<qint64>(qint64(size), *m_writeRoom));
    }
    const ssize_t written = next().write(descriptor, buffer, size);
    const std::lock_guard<std::recursive_mutex> records(m_recordsMutex);
    // Takes off what was really written, as the real call may itself fall short of the size.
    if (m_writeRoom && written > 0)
        *m_writeRoom -= written;
    // The model appends without looking at the file offset, so it holds for files written from
    // front to back.
    if (m_model && written > 0 && m_model->open.contains(descriptor))
        m_model->data[m_model->open.value(descriptor)].append(static_cast<const char*>(buffer), written);
    notePowerCut();
    return written;
}

int FaultInjectingSystem::fdatasync(int descriptor)
{
    if (faulty(Operation::FileSync))
        return -1;
    // Returns before the model is touched, so the data stays unsynced there and later images show
    // it as lost. A fault set for the same sync is asked first and wins.
    if (dropped(false))
        return 0;
    const int result = next().fdatasync(descriptor);
    const std::lock_guard<std::recursive_mutex> records(m_recordsMutex);
    if (result == 0 && m_model && m_model->open.contains(descriptor)) {
        const int file = m_model->open.value(descriptor);
        m_model->syncedData.insert(file, m_model->data.value(file));
    }
    notePowerCut();
    return result;
}

int FaultInjectingSystem::fsync(int descriptor)
{
    struct stat status;
    // The descriptor's type chooses between the folder and file faults; if fstat() fails it counts
    // as a file.
    const bool folder = next().fstat(descriptor, &status) == 0 && S_ISDIR(status.st_mode);
    if (folder && faulty(Operation::FolderSync))
        return -1;
    if (!folder && faulty(Operation::FileSync))
        return -1;
    if (dropped(folder))
        return 0;
    const int result = next().fsync(descriptor);
    const std::lock_guard<std::recursive_mutex> records(m_recordsMutex);
    if (folder && result == 0)
        m_syncedFolders.append(m_paths.value(descriptor));
    // Compared by inode, so the sync counts however the path to the folder was written.
    if (result == 0 && m_model && folder && status.st_ino == m_model->folderInode) {
        m_model->syncedEntries = entriesNow();
    } else if (result == 0 && m_model && m_model->open.contains(descriptor)) {
        const int file = m_model->open.value(descriptor);
        m_model->syncedData.insert(file, m_model->data.value(file));
    }
    notePowerCut();
    return result;
}

int FaultInjectingSystem::openFolder(const char* path)
{
    noteCall("openFolder", path);
    {
        const std::lock_guard<std::mutex> lock(m_faultsMutex);
        // The denied folder itself is matched here, and before any hold, so a folder both denied
        // and held fails at once.
        for (const auto& [folder, error] : std::as_const(m_deniedFolders)) {
            if (folder == path) {
                errno = error;
                return -1;
            }
        }
    }
    if (heldInside(path))
        waitWhileHeld();
    if (deniedInside(path))
        return -1;
    const int descriptor = next().openFolder(path);
    if (descriptor >= 0) {
        // As with the failing reads below, a descriptor number may come round again.
        const std::lock_guard<std::mutex> lock(m_holdMutex);
        m_heldDescriptors.removeAll(descriptor);
        if (m_heldFolder && *m_heldFolder == path)
            m_heldDescriptors.append(descriptor);
    }
    if (descriptor >= 0 && hasFolderReadFaults()) {
        // A descriptor that an earlier folder had, now closed, is this folder's now.
        const int error = folderReadFault(path);
        const std::lock_guard<std::mutex> lock(m_failingReadsMutex);
        if (error != 0)
            m_failingReads.insert(descriptor, error);
        else
            m_failingReads.remove(descriptor);
    }
    return descriptor;
}

ssize_t FaultInjectingSystem::readFolder(int descriptor, void* buffer, size_t size)
{
    noteCall("readFolder", "");
    ++m_folderReads;
    bool held = false;
    {
        const std::lock_guard<std::mutex> lock(m_holdMutex);
        // Only the answer leaves the block: waitWhileHeld() locks the same mutex, which is not
        // recursive, and calling it in here would deadlock.
        held = m_heldFolder && m_heldDescriptors.contains(descriptor);
    }
    if (held)
        waitWhileHeld();
    if (hasFolderReadFaults()) {
        const std::lock_guard<std::mutex> lock(m_failingReadsMutex);
        if (const int error = m_failingReads.value(descriptor); error != 0) {
            errno = error;
            return -1;
        }
    }
    return next().readFolder(descriptor, buffer, size);
}

QList<QByteArray> FaultInjectingSystem::listFolder(const char* path)
{
    noteCall("listFolder", path);
    bool held = heldInside(path);
    {
        const std::lock_guard<std::mutex> lock(m_holdMutex);
        // Listing opens and reads in one call, so here the held folder's own path waits too,
        // whereas openFolder() lets it through and readFolder() waits.
        held = held || (m_heldFolder && *m_heldFolder == path);
    }
    if (held)
        waitWhileHeld();
    return next().listFolder(path);
}

// Whether a look-up of `name` in the folder open as `directory` (or of the path `name`, for
// AT_FDCWD) waits: it is inside the held folder, through none of the names it held already.
bool FaultInjectingSystem::heldEntry(int directory, const char* name)
{
    if (directory == AT_FDCWD)
        return heldInside(name);
    const std::lock_guard<std::mutex> lock(m_holdMutex);
    if (!m_heldFolder || !m_heldDescriptors.contains(directory))
        return false;
    const QByteArrayView asked(name);
    const qsizetype slash = asked.indexOf('/');
    // `name` is relative to the held folder, so its first component is looked up directly: "a/b"
    // answers when "a" is known.
    return !m_heldKnown.contains(slash < 0 ? asked : asked.first(slash));
}

bool FaultInjectingSystem::linksIntoHeld(int directory, const char* name)
{
    {
        const std::lock_guard<std::mutex> lock(m_holdMutex);
        // Spares the link look-ups below when there is nothing to wait for.
        if (!m_heldFolder)
            return false;
    }
    QByteArray path = name;
    // A relative name is made absolute, from the current folder or from where /proc/self/fd says
    // the descriptor leads, because the held folder is compared by path.
    if (!path.startsWith('/'))
        path = (directory == AT_FDCWD ? next().currentFolder()
                                      : next().readLink(("/proc/self/fd/" + QByteArray::number(directory)).constData()))
             + '/' + path;
    // The bound ends a circle of links, such as a to b and back to a, which then counts as not
    // leading into the folder.
    for (int hop = 0; hop < 8; ++hop) {
        struct stat status;
        if (next().lstat(path.constData(), &status) != 0 || !S_ISLNK(status.st_mode))
            return false;
        const QByteArray target = next().readLink(path.constData());
        const QByteArray folder = path.left(path.lastIndexOf('/'));
        // A relative target starts at the link's own folder: a link "/a/l" to "../m/x" gives
        // "/a/../m/x", cleaned to "/m/x". The cleaning works on the text alone.
        path = QFile::encodeName(
            QDir::cleanPath(QFile::decodeName(target.startsWith('/') ? target : folder + '/' + target)));
        // Asked before the next round's lstat(), so that the walk stops at the held folder's edge.
        if (heldInside(path.constData()))
            return true;
    }
    return false;
}

int FaultInjectingSystem::statAt(int directory, const char* name, struct stat* status)
{
    noteCall("statAt", name);
    if (heldEntry(directory, name) || linksIntoHeld(directory, name))
        waitWhileHeld();
    {
        const QByteArrayView asked(name);
        const std::lock_guard<std::mutex> lock(m_faultsMutex);
        // Without a slash lastIndexOf() gives -1, so the slice starts at 0 and takes the whole
        // name; "a/b.txt" gives "b.txt".
        const int error = m_statusFaults.value(asked.sliced(asked.lastIndexOf('/') + 1).toByteArray());
        if (error != 0) {
            errno = error;
            return -1;
        }
    }
    return next().statAt(directory, name, status);
}

int FaultInjectingSystem::accessAt(int directory, const char* name, int mode)
{
    noteCall("accessAt", name);
    if (heldEntry(directory, name) || linksIntoHeld(directory, name))
        waitWhileHeld();
    std::optional<std::pair<uid_t, gid_t>> owner;
    // Owners are kept by path, so a name relative to an open folder has none to find and gets the
    // real answer.
    if (directory == AT_FDCWD) {
        const std::lock_guard<std::recursive_mutex> records(m_recordsMutex);
        if (const auto pretended = m_owners.constFind(QByteArray(name)); pretended != m_owners.cend())
            owner = *pretended;
    }
    struct stat status;
    // F_OK asks just for existence, which no owner changes, and when stat() fails the real call
    // supplies the right errno.
    if (!owner || mode == F_OK || next().stat(name, &status) != 0)
        return next().accessAt(directory, name, mode);
    // The bits of the class the user falls in, as for a user without privileges.
    const int shift = owner->first == next().userId() ? 6 : owner->second == next().groupId() ? 3 : 0;
    // The access modes have the values of the rwx bits. For mode 0640 and a user in the group, the
    // shift of 3 leaves 4: reading is allowed, while writing (2) gives EACCES.
    const int allowed = int(status.st_mode >> shift) & 07;
    if ((mode & allowed) != mode) {
        errno = EACCES;
        return -1;
    }
    return 0;
}

int FaultInjectingSystem::stat(const char* path, struct stat* status)
{
    noteCall("stat", path);
    // stat() follows links, so one that leads into the held folder waits as well; lstat() looks at
    // the link itself and needs no such check.
    if (heldInside(path) || linksIntoHeld(AT_FDCWD, path))
        waitWhileHeld();
    if (deniedInside(path))
        return -1;
    return withPretendedOwner(path, next().stat(path, status), status);
}

int FaultInjectingSystem::lstat(const char* path, struct stat* status)
{
    noteCall("lstat", path);
    if (heldInside(path))
        waitWhileHeld();
    if (deniedInside(path))
        return -1;
    return withPretendedOwner(path, next().lstat(path, status), status);
}

int FaultInjectingSystem::withPretendedOwner(const char* path, int result, struct stat* status) const
{
    const std::lock_guard<std::recursive_mutex> records(m_recordsMutex);
    // A failed call leaves `status` unfilled, so it is not touched then.
    if (const auto owner = m_owners.constFind(QByteArray(path)); result == 0 && owner != m_owners.cend()) {
        status->st_uid = owner->first;
        status->st_gid = owner->second;
    }
    return result;
}

int FaultInjectingSystem::fstat(int descriptor, struct stat* status)
{
    noteCall("fstat", "");
    const int result = next().fstat(descriptor, status);
    const std::lock_guard<std::recursive_mutex> records(m_recordsMutex);
    if (m_owners.isEmpty())
        return result;
    // This locks m_recordsMutex a second time on the same thread, which is one reason why it is
    // recursive.
    return withPretendedOwner(m_paths.value(descriptor).constData(), result, status);
}

int FaultInjectingSystem::fchown(int descriptor, uid_t owner, gid_t group)
{
    if (faulty(Operation::Chown))
        return -1;
    const std::lock_guard<std::recursive_mutex> records(m_recordsMutex);
    const std::pair<uid_t, gid_t> wanted{owner, group};
    // The pair may be pretended for another path. After pretendOwner("/d/f", 1000, 100), an
    // fchown() of an open "/d/f.new" to 1000 and 100 is noted under that name, and a rename to
    // "/d/f" carries it over.
    const auto pretended = std::find(m_owners.cbegin(), m_owners.cend(), wanted);
    if (pretended == m_owners.cend() || !m_paths.contains(descriptor))
        return next().fchown(descriptor, owner, group);
    if (m_paths.value(descriptor).isEmpty())
        m_unnamedOwners.insert(descriptor, wanted); // taken along when the file gets its name
    else
        m_owners.insert(m_paths.value(descriptor), wanted);
    return 0;
}

int FaultInjectingSystem::fchmod(int descriptor, mode_t mode)
{
    if (faulty(Operation::Chmod))
        return -1;
    return next().fchmod(descriptor, mode);
}

int FaultInjectingSystem::setAttribute(int descriptor, const char* name, const void* value, size_t size, int flags)
{
    if (faulty(Operation::SetAttribute))
        return -1;
    return next().setAttribute(descriptor, name, value, size, flags);
}

int FaultInjectingSystem::removeAttribute(int descriptor, const char* name)
{
    if (faulty(Operation::SetAttribute))
        return -1;
    return next().removeAttribute(descriptor, name);
}

int FaultInjectingSystem::rename(const char* from, const char* to)
{
    if (faulty(Operation::Rename))
        return -1;
    const int result = next().rename(from, to);
    const std::lock_guard<std::recursive_mutex> records(m_recordsMutex);
    if (result == 0 && !m_owners.isEmpty()) {
        m_owners.remove(to); // the file there is gone
        if (const auto owner = m_owners.constFind(QByteArray(from)); owner != m_owners.cend()) {
            // Copied out first, because remove() makes the iterator invalid.
            const std::pair<uid_t, gid_t> moved = *owner;
            m_owners.remove(from);
            m_owners.insert(to, moved);
        }
    }
    notePowerCut();
    return result;
}

int FaultInjectingSystem::unlink(const char* path)
{
    const int result = next().unlink(path);
    const std::lock_guard<std::recursive_mutex> records(m_recordsMutex);
    // The synced entries stay as they were, so the images still show a removed file until its
    // folder is synced.
    notePowerCut();
    return result;
}

int FaultInjectingSystem::linkAt(int fromDirectory, const char* from, int toDirectory, const char* to, int flags)
{
    if (faulty(Operation::Link))
        return -1;
    const int result = next().linkAt(fromDirectory, from, toDirectory, to, flags);
    const std::lock_guard<std::recursive_mutex> records(m_recordsMutex);
    // A file opened with O_TMPFILE, named through its descriptor or its /proc/self/fd link.
    const QByteArrayView link(from);
    int descriptor = -1;
    // The two usual ways to name an unnamed file: an empty path with the descriptor in place of
    // the folder, or its /proc/self/fd link, whose prefix is the 14 characters skipped below.
    if ((flags & AT_EMPTY_PATH) != 0 && link.isEmpty())
        descriptor = fromDirectory;
    else if (link.startsWith("/proc/self/fd/"))
        descriptor = link.sliced(14).toInt();
    if (result == 0 && descriptor >= 0 && m_paths.contains(descriptor) && m_paths.value(descriptor).isEmpty()) {
        // From now on the descriptor has a path, so fstat() and fchown() find its owner by name
        // and a second link does not rename it here.
        m_paths.insert(descriptor, to);
        if (m_unnamedOwners.contains(descriptor))
            m_owners.insert(to, m_unnamedOwners.take(descriptor));
    }
    notePowerCut();
    return result;
}

void FaultInjectingSystem::modelPowerCuts(const QByteArray& folder, const QByteArray& name)
{
    const std::lock_guard<std::recursive_mutex> records(m_recordsMutex);
    m_model.emplace();
    m_model->folder = folder;
    m_model->name = name;
    struct stat status;
    if (next().stat(folder.constData(), &status) == 0)
        m_model->folderInode = status.st_ino;
    // Needs the folder set above. It also numbers the files, and the loop below stores their data
    // under those numbers.
    m_model->syncedEntries = entriesNow();
    for (auto entry = m_model->syncedEntries.cbegin(); entry != m_model->syncedEntries.cend(); ++entry) {
        QFile file(QFile::decodeName(folder + '/' + entry.key()));
        if (file.open(QIODevice::ReadOnly))
            m_model->data.insert(entry.value(), file.readAll());
    }
    m_model->syncedData = m_model->data;
    m_powerCutImages.clear();
}

QHash<QByteArray, int> FaultInjectingSystem::entriesNow()
{
    QHash<QByteArray, int> entries;
    // Goes to next() and not to this system, so that the model's own look-ups meet no faults,
    // holds or recording.
    for (const QByteArray& name : next().listFolder(m_model->folder.constData())) {
        struct stat status;
        if (next().lstat((m_model->folder + '/' + name).constData(), &status) != 0 || !S_ISREG(status.st_mode))
            continue;
        // A file the model has not met, such as one made by another program, gets its number here.
        if (!m_model->fileOfInode.contains(status.st_ino))
            m_model->fileOfInode.insert(status.st_ino, ++m_model->files);
        entries.insert(name, m_model->fileOfInode.value(status.st_ino));
    }
    return entries;
}

void FaultInjectingSystem::notePowerCut()
{
    if (!m_model)
        return;
    // Called with m_recordsMutex held. Say "s" is file 1 and "s.new", written and synced, is file
    // 2: after the rename the image is still file 1's bytes, and after the folder's fsync() it is
    // file 2's. Had file 2 not been synced, value() would give empty bytes.
    const auto entry = m_model->syncedEntries.constFind(m_model->name);
    if (entry == m_model->syncedEntries.cend())
        m_powerCutImages.append(std::nullopt);
    else
        m_powerCutImages.append(m_model->syncedData.value(*entry));
}

int FaultInjectingSystem::flock(int descriptor, int operation)
{
    if (faulty(Operation::Flock))
        return -1;
    return next().flock(descriptor, operation);
}

int FaultInjectingSystem::setLock(int descriptor, const struct flock* lock)
{
    if (faulty(Operation::FcntlLock))
        return -1;
    return next().setLock(descriptor, lock);
}

int FaultInjectingSystem::waitForLock(int descriptor, const struct flock* lock, int milliseconds)
{
    if (faulty(lock != nullptr ? Operation::FcntlLock : Operation::Flock))
        return -1;
    if (!m_instantClock)
        return next().waitForLock(descriptor, lock, milliseconds);
    // The instant clock spends the wait at once: one try, and the time counted as passed.
    if ((lock != nullptr ? next().setLock(descriptor, lock) : next().flock(descriptor, LOCK_EX | LOCK_NB)) == 0)
        return 0;
    // These errors mean that another holds the lock; anything else is a real failure and is
    // returned without moving the clock.
    if (errno != EWOULDBLOCK && errno != EACCES && errno != EAGAIN)
        return -1;
    // A wait of 500 ms moves monotonicMs() on by 500 at once, so a caller that measures its
    // deadline with that clock runs out of time as after a real wait. EINTR then reports a wait
    // that ended without the lock.
    m_clockOffset += milliseconds;
    errno = EINTR;
    return -1;
}

qint64 FaultInjectingSystem::monotonicMs()
{
    return next().monotonicMs() + m_clockOffset;
}

int FaultInjectingSystem::pipe(int descriptors[2], int flags)
{
    if (faulty(Operation::Pipe))
        return -1;
    return next().pipe(descriptors, flags);
}

pid_t FaultInjectingSystem::fork()
{
    if (faulty(Operation::Fork))
        return -1;
    return next().fork();
}

pid_t FaultInjectingSystem::forkWithoutHandlers()
{
    if (faulty(Operation::InnerFork))
        return -1;
    return next().forkWithoutHandlers();
}

int FaultInjectingSystem::execve(const char* file, char* const arguments[], char* const environment[])
{
    if (faulty(Operation::Exec))
        return -1;
    return next().execve(file, arguments, environment);
}

QByteArray FaultInjectingSystem::readLink(const char* path)
{
    noteCall("readLink", path);
    return next().readLink(path);
}

void FaultInjectingSystem::recordCallsOfThisThread()
{
    const std::lock_guard<std::mutex> lock(m_callsMutex);
    m_recordedCalls.clear();
    // The default id held before this equals no running thread's, so nothing is recorded until
    // then.
    m_recordedThread = std::this_thread::get_id();
}

QStringList FaultInjectingSystem::recordedCalls() const
{
    const std::lock_guard<std::mutex> lock(m_callsMutex);
    return m_recordedCalls;
}

void FaultInjectingSystem::noteCall(const char* call, const char* what)
{
    // Read without the mutex, so threads that are not recorded pay for one atomic load and do not
    // contend for the lock.
    if (m_recordedThread.load() != std::this_thread::get_id())
        return;
    const std::lock_guard<std::mutex> lock(m_callsMutex);
    // Calls without a path, such as fstat and readFolder, pass "" and are written with the space
    // at the end, "fstat ".
    m_recordedCalls << QLatin1String(call) + QLatin1Char(' ') + QFile::decodeName(what);
}

} // namespace test
