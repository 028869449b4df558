#include "fault_injecting_system.h"

#include <QThreadPool>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>

namespace test {

FaultInjectingSystem::FaultInjectingSystem()
    : m_real(platform::posixSystem()), m_previous(platform::setSystemInterface(this))
{
}

FaultInjectingSystem::~FaultInjectingSystem()
{
    releaseHeldFolder();
    {
        std::unique_lock<std::mutex> lock(m_holdMutex);
        m_holdChanged.wait(lock, [this] { return m_holdWaiters == 0; });
    }
    QThreadPool::globalInstance()->waitForDone();
    platform::setSystemInterface(m_previous);
}

void FaultInjectingSystem::fail(Operation operation, int error)
{
    m_faults[std::size_t(operation)] = error;
}

void FaultInjectingSystem::limitWrites(qint64 bytes, int error)
{
    m_writeRoom = bytes;
    m_writeError = error;
}

void FaultInjectingSystem::holdFolder(const QByteArray& folder, const QList<QByteArray>& known,
                                      std::chrono::milliseconds bound)
{
    const std::lock_guard<std::mutex> lock(m_holdMutex);
    m_heldFolder = folder;
    m_heldKnown = known;
    m_holdEnds = std::chrono::steady_clock::now() + bound;
    m_heldDescriptors.clear();
}

void FaultInjectingSystem::releaseHeldFolder()
{
    {
        const std::lock_guard<std::mutex> lock(m_holdMutex);
        m_heldFolder.reset();
    }
    m_holdChanged.notify_all();
}

bool FaultInjectingSystem::heldInside(const char* path)
{
    const std::lock_guard<std::mutex> lock(m_holdMutex);
    if (!m_heldFolder)
        return false;
    const QByteArrayView asked(path);
    const QByteArray& folder = *m_heldFolder;
    if (asked.size() <= folder.size() + 1 || !asked.startsWith(folder) || asked[folder.size()] != '/')
        return false;
    const QByteArrayView rest = asked.sliced(folder.size() + 1);
    const qsizetype slash = rest.indexOf('/');
    return !m_heldKnown.contains(slash < 0 ? rest : rest.first(slash));
}

void FaultInjectingSystem::waitWhileHeld()
{
    std::unique_lock<std::mutex> lock(m_holdMutex);
    ++m_holdWaiters;
    m_holdChanged.wait_until(lock, m_holdEnds, [this] { return !m_heldFolder; });
    --m_holdWaiters;
    m_holdChanged.notify_all(); // the destructor waits for the last waiter to leave
}

bool FaultInjectingSystem::faulty(Operation operation)
{
    const int error = m_faults[std::size_t(operation)];
    if (error == 0)
        return false;
    errno = error;
    return true;
}

bool FaultInjectingSystem::deniedInside(const char* path) const
{
    const QByteArrayView asked(path);
    for (const auto& [folder, error] : m_deniedFolders) {
        if (asked.size() > folder.size() && asked.startsWith(folder) && asked[folder.size()] == '/') {
            errno = error;
            return true;
        }
    }
    return false;
}

int FaultInjectingSystem::open(const char* path, int flags, mode_t mode)
{
    if (heldInside(path))
        waitWhileHeld();
    if (deniedInside(path))
        return -1;
    if ((flags & O_CREAT) != 0 && faulty(Operation::Create))
        return -1;
    const int descriptor = m_real.open(path, flags, mode);
    if (descriptor >= 0) {
        const std::lock_guard<std::mutex> lock(m_recordsMutex);
        m_paths.insert(descriptor, path);
        m_writable.insert(descriptor, (flags & O_ACCMODE) != O_RDONLY);
        if ((flags & O_CREAT) != 0)
            m_createdFiles.append(path);
    }
    return descriptor;
}

int FaultInjectingSystem::close(int descriptor)
{
    bool writable = false;
    {
        const std::lock_guard<std::mutex> lock(m_recordsMutex);
        writable = m_writable.take(descriptor);
        m_paths.remove(descriptor);
    }
    const int result = m_real.close(descriptor);
    if (writable && faulty(Operation::Close))
        return -1;
    return result;
}

ssize_t FaultInjectingSystem::pread(int descriptor, void* buffer, size_t size, off_t offset)
{
    if (faulty(Operation::Read))
        return -1;
    return m_real.pread(descriptor, buffer, size, offset);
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
        size = size_t(qMin<qint64>(qint64(size), *m_writeRoom));
    }
    const ssize_t written = m_real.write(descriptor, buffer, size);
    if (m_writeRoom && written > 0)
        *m_writeRoom -= written;
    return written;
}

int FaultInjectingSystem::fdatasync(int descriptor)
{
    if (faulty(Operation::FileSync))
        return -1;
    return m_real.fdatasync(descriptor);
}

int FaultInjectingSystem::fsync(int descriptor)
{
    struct stat status;
    const bool folder = m_real.fstat(descriptor, &status) == 0 && S_ISDIR(status.st_mode);
    if (folder && faulty(Operation::FolderSync))
        return -1;
    if (!folder && faulty(Operation::FileSync))
        return -1;
    const int result = m_real.fsync(descriptor);
    if (folder && result == 0) {
        const std::lock_guard<std::mutex> lock(m_recordsMutex);
        m_syncedFolders.append(m_paths.value(descriptor));
    }
    return result;
}

int FaultInjectingSystem::openFolder(const char* path)
{
    for (const auto& [folder, error] : std::as_const(m_deniedFolders)) {
        if (folder == path) {
            errno = error;
            return -1;
        }
    }
    if (heldInside(path))
        waitWhileHeld();
    if (deniedInside(path))
        return -1;
    const int descriptor = m_real.openFolder(path);
    if (descriptor >= 0) {
        // As with the failing reads below, a descriptor number may come round again.
        const std::lock_guard<std::mutex> lock(m_holdMutex);
        m_heldDescriptors.removeAll(descriptor);
        if (m_heldFolder && *m_heldFolder == path)
            m_heldDescriptors.append(descriptor);
    }
    if (descriptor >= 0 && !m_folderReadFaults.isEmpty()) {
        // A descriptor that an earlier folder had, now closed, is this folder's now.
        const int error = m_folderReadFaults.value(QByteArray(path));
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
    ++m_folderReads;
    bool held = false;
    {
        const std::lock_guard<std::mutex> lock(m_holdMutex);
        held = m_heldFolder && m_heldDescriptors.contains(descriptor);
    }
    if (held)
        waitWhileHeld();
    if (!m_folderReadFaults.isEmpty()) {
        const std::lock_guard<std::mutex> lock(m_failingReadsMutex);
        if (const int error = m_failingReads.value(descriptor); error != 0) {
            errno = error;
            return -1;
        }
    }
    return m_real.readFolder(descriptor, buffer, size);
}

QList<QByteArray> FaultInjectingSystem::listFolder(const char* path)
{
    bool held = heldInside(path);
    {
        const std::lock_guard<std::mutex> lock(m_holdMutex);
        held = held || (m_heldFolder && *m_heldFolder == path);
    }
    if (held)
        waitWhileHeld();
    return m_real.listFolder(path);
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
    return !m_heldKnown.contains(slash < 0 ? asked : asked.first(slash));
}

int FaultInjectingSystem::statAt(int directory, const char* name, struct stat* status)
{
    if (heldEntry(directory, name))
        waitWhileHeld();
    if (!m_statusFaults.isEmpty()) {
        const QByteArrayView asked(name);
        const int error = m_statusFaults.value(asked.sliced(asked.lastIndexOf('/') + 1).toByteArray());
        if (error != 0) {
            errno = error;
            return -1;
        }
    }
    return m_real.statAt(directory, name, status);
}

int FaultInjectingSystem::accessAt(int directory, const char* name, int mode)
{
    if (heldEntry(directory, name))
        waitWhileHeld();
    return m_real.accessAt(directory, name, mode);
}

int FaultInjectingSystem::stat(const char* path, struct stat* status)
{
    if (heldInside(path))
        waitWhileHeld();
    if (deniedInside(path))
        return -1;
    return withPretendedOwner(path, m_real.stat(path, status), status);
}

int FaultInjectingSystem::lstat(const char* path, struct stat* status)
{
    if (heldInside(path))
        waitWhileHeld();
    if (deniedInside(path))
        return -1;
    return withPretendedOwner(path, m_real.lstat(path, status), status);
}

int FaultInjectingSystem::withPretendedOwner(const char* path, int result, struct stat* status) const
{
    const std::lock_guard<std::mutex> lock(m_recordsMutex);
    if (const auto owner = m_owners.constFind(QByteArray(path)); result == 0 && owner != m_owners.cend()) {
        status->st_uid = owner->first;
        status->st_gid = owner->second;
    }
    return result;
}

int FaultInjectingSystem::fstat(int descriptor, struct stat* status)
{
    const int result = m_real.fstat(descriptor, status);
    QByteArray path;
    {
        const std::lock_guard<std::mutex> lock(m_recordsMutex);
        if (m_owners.isEmpty())
            return result;
        path = m_paths.value(descriptor);
    }
    return withPretendedOwner(path.constData(), result, status);
}

int FaultInjectingSystem::fchown(int descriptor, uid_t owner, gid_t group)
{
    const std::pair<uid_t, gid_t> wanted{owner, group};
    std::unique_lock<std::mutex> lock(m_recordsMutex);
    const auto pretended = std::find(m_owners.cbegin(), m_owners.cend(), wanted);
    if (pretended == m_owners.cend() || !m_paths.contains(descriptor)) {
        lock.unlock();
        return m_real.fchown(descriptor, owner, group);
    }
    m_owners.insert(m_paths.value(descriptor), wanted);
    return 0;
}

int FaultInjectingSystem::rename(const char* from, const char* to)
{
    if (faulty(Operation::Rename))
        return -1;
    const int result = m_real.rename(from, to);
    const std::lock_guard<std::mutex> lock(m_recordsMutex);
    if (result == 0 && !m_owners.isEmpty()) {
        m_owners.remove(to); // the file there is gone
        if (const auto owner = m_owners.constFind(QByteArray(from)); owner != m_owners.cend()) {
            const std::pair<uid_t, gid_t> moved = *owner;
            m_owners.remove(from);
            m_owners.insert(to, moved);
        }
    }
    return result;
}

int FaultInjectingSystem::flock(int descriptor, int operation)
{
    if (faulty(Operation::Flock))
        return -1;
    return m_real.flock(descriptor, operation);
}

int FaultInjectingSystem::setLock(int descriptor, const struct flock* lock)
{
    if (faulty(Operation::FcntlLock))
        return -1;
    return m_real.setLock(descriptor, lock);
}

int FaultInjectingSystem::waitForLock(int descriptor, const struct flock* lock, int milliseconds)
{
    if (faulty(lock != nullptr ? Operation::FcntlLock : Operation::Flock))
        return -1;
    if (!m_instantClock)
        return m_real.waitForLock(descriptor, lock, milliseconds);
    // The instant clock spends the wait at once: one try, and the time counted as passed.
    if ((lock != nullptr ? m_real.setLock(descriptor, lock) : m_real.flock(descriptor, LOCK_EX | LOCK_NB)) == 0)
        return 0;
    if (errno != EWOULDBLOCK && errno != EACCES && errno != EAGAIN)
        return -1;
    m_clockOffset += milliseconds;
    errno = EINTR;
    return -1;
}

qint64 FaultInjectingSystem::monotonicMs()
{
    return m_real.monotonicMs() + m_clockOffset;
}

int FaultInjectingSystem::pipe(int descriptors[2], int flags)
{
    if (faulty(Operation::Pipe))
        return -1;
    return m_real.pipe(descriptors, flags);
}

pid_t FaultInjectingSystem::fork()
{
    if (faulty(Operation::Fork))
        return -1;
    return m_real.fork();
}

pid_t FaultInjectingSystem::forkWithoutHandlers()
{
    if (faulty(Operation::InnerFork))
        return -1;
    return m_real.forkWithoutHandlers();
}

int FaultInjectingSystem::execve(const char* file, char* const arguments[], char* const environment[])
{
    if (faulty(Operation::Exec))
        return -1;
    return m_real.execve(file, arguments, environment);
}

} // namespace test
