#include "fault_injecting_system.h"

#include <QThreadPool>

#include <cerrno>

namespace test {

FaultInjectingSystem::FaultInjectingSystem()
    : m_real(platform::posixSystem()), m_previous(platform::setSystemInterface(this))
{
}

FaultInjectingSystem::~FaultInjectingSystem()
{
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
    if (deniedInside(path))
        return -1;
    if ((flags & O_CREAT) != 0 && faulty(Operation::Create))
        return -1;
    const int descriptor = m_real.open(path, flags, mode);
    if (descriptor >= 0) {
        m_paths.insert(descriptor, path);
        m_writable.insert(descriptor, (flags & O_ACCMODE) != O_RDONLY);
        if ((flags & O_CREAT) != 0)
            m_createdFiles.append(path);
    }
    return descriptor;
}

int FaultInjectingSystem::close(int descriptor)
{
    const bool writable = m_writable.take(descriptor);
    m_paths.remove(descriptor);
    const int result = m_real.close(descriptor);
    if (writable && faulty(Operation::Close))
        return -1;
    return result;
}

ssize_t FaultInjectingSystem::read(int descriptor, void* buffer, size_t size)
{
    if (faulty(Operation::Read))
        return -1;
    return m_real.read(descriptor, buffer, size);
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
    if (folder && result == 0)
        m_syncedFolders.append(m_paths.value(descriptor));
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
    if (deniedInside(path))
        return -1;
    const int descriptor = m_real.openFolder(path);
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
    if (!m_folderReadFaults.isEmpty()) {
        const std::lock_guard<std::mutex> lock(m_failingReadsMutex);
        if (const int error = m_failingReads.value(descriptor); error != 0) {
            errno = error;
            return -1;
        }
    }
    return m_real.readFolder(descriptor, buffer, size);
}

int FaultInjectingSystem::statAt(int directory, const char* name, struct stat* status)
{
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

int FaultInjectingSystem::stat(const char* path, struct stat* status)
{
    if (deniedInside(path))
        return -1;
    return withPretendedOwner(path, m_real.stat(path, status), status);
}

int FaultInjectingSystem::lstat(const char* path, struct stat* status)
{
    if (deniedInside(path))
        return -1;
    return withPretendedOwner(path, m_real.lstat(path, status), status);
}

int FaultInjectingSystem::withPretendedOwner(const char* path, int result, struct stat* status) const
{
    if (const auto owner = m_owners.constFind(QByteArray(path)); result == 0 && owner != m_owners.cend()) {
        status->st_uid = owner->first;
        status->st_gid = owner->second;
    }
    return result;
}

int FaultInjectingSystem::rename(const char* from, const char* to)
{
    if (faulty(Operation::Rename))
        return -1;
    return m_real.rename(from, to);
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
