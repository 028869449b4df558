/*
 * Carries out the program's system calls behind one replaceable object. Callers reach it through
 * systemInterface(), which falls back to the shared PosixSystem when nothing was installed before
 * its first call. Most methods hand their arguments straight to the system and leave its result
 * and errno to the caller, while those that return a list or a text give an empty one on failure.
 * waitForLock does more: it bounds a blocking call with a timer whose signal interrupts it.
 */
#include "platform/system_interface.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <dirent.h>
#include <limits.h>
#include <locale.h>
#include <pthread.h>
#include <pwd.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/xattr.h>
#include <time.h>
#include <unistd.h>
#include <vector>

// Empty but needed: a real-time signal without a handler ends the process, and an ignored one
// would not interrupt the blocked call.
extern "C" void interruptLockWait(int) {}

namespace platform {
namespace {

// The signal that ends a bounded wait for a lock by interrupting the blocked call. Its
// handler does nothing and is installed without SA_RESTART, so the call returns EINTR.
int lockWaitSignal()
{
    // Runs once, on the first wait. The handler holds for the whole process, so other code in it
    // must leave this signal alone.
    static const int signal = [] {
        struct sigaction action
        {};
        action.sa_handler = interruptLockWait;
        sigemptyset(&action.sa_mask);
        ::sigaction(SIGRTMIN + 4, &action, nullptr);
        return SIGRTMIN + 4;
    }();
    return signal;
}

class PosixSystem final : public SystemInterface
{
public:
    int open(const char* path, int flags, mode_t mode) override { return ::open(path, flags, mode); }
    int close(int descriptor) override { return ::close(descriptor); }
    ssize_t pread(int descriptor, void* buffer, size_t size, off_t offset) override
    {
        return ::pread(descriptor, buffer, size, offset);
    }
    ssize_t write(int descriptor, const void* buffer, size_t size) override
    {
        return ::write(descriptor, buffer, size);
    }
    int fdatasync(int descriptor) override { return ::fdatasync(descriptor); }
    int fsync(int descriptor) override { return ::fsync(descriptor); }
    int fstat(int descriptor, struct stat* status) override { return ::fstat(descriptor, status); }
    int stat(const char* path, struct stat* status) override { return ::stat(path, status); }
    int lstat(const char* path, struct stat* status) override { return ::lstat(path, status); }
    int fchown(int descriptor, uid_t owner, gid_t group) override { return ::fchown(descriptor, owner, group); }
    int fchmod(int descriptor, mode_t mode) override { return ::fchmod(descriptor, mode); }
    ssize_t listAttributes(int descriptor, char* names, size_t size) override
    {
        return ::flistxattr(descriptor, names, size);
    }
    ssize_t getAttribute(int descriptor, const char* name, void* value, size_t size) override
    {
        return ::fgetxattr(descriptor, name, value, size);
    }
    int setAttribute(int descriptor, const char* name, const void* value, size_t size, int flags) override
    {
        return ::fsetxattr(descriptor, name, value, size, flags);
    }
    int removeAttribute(int descriptor, const char* name) override { return ::fremovexattr(descriptor, name); }
    int rename(const char* from, const char* to) override { return ::rename(from, to); }
    int unlink(const char* path) override { return ::unlink(path); }
    int mkdir(const char* path, mode_t mode) override { return ::mkdir(path, mode); }
    int linkAt(int fromDirectory, const char* from, int toDirectory, const char* to, int flags) override
    {
        return ::linkat(fromDirectory, from, toDirectory, to, flags);
    }

    QByteArray readLink(const char* path) override
    {
        QByteArray target(PATH_MAX, Qt::Uninitialized);
        const ssize_t size = ::readlink(path, target.data(), size_t(target.size()));
        // readlink cuts a long target without an error, so a full buffer counts as failure: with
        // PATH_MAX at 4096, a target of 4095 bytes is the longest returned.
        if (size <= 0 || size >= target.size())
            return {};
        target.truncate(size);
        return target;
    }

    int flock(int descriptor, int operation) override { return ::flock(descriptor, operation); }
    // Does not wait: a conflicting lock gives -1 at once, with EACCES or EAGAIN.
    int setLock(int descriptor, const struct flock* lock) override { return ::fcntl(descriptor, F_SETLK, lock); }

    int openFolder(const char* path) override { return ::open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC); }
    ssize_t readFolder(int descriptor, void* buffer, size_t size) override
    {
        return ::getdents64(descriptor, buffer, size);
    }

    int statAt(int directory, const char* name, struct stat* status) override
    {
        return ::fstatat(directory, name, status, 0);
    }
    // Checks with the effective user and group, unlike access() below, which goes by the real
    // ones.
    int accessAt(int directory, const char* name, int mode) override
    {
        return ::faccessat(directory, name, mode, AT_EACCESS);
    }

    // A folder that cannot be opened gives the same empty list as an empty folder. The names come
    // unsorted, so resolveSettingsFile compares them itself to find the first.
    QList<QByteArray> listFolder(const char* path) override
    {
        QList<QByteArray> names;
        DIR* folder = ::opendir(path);
        if (folder == nullptr)
            return names;
        while (const dirent* entry = ::readdir(folder)) {
            const QByteArray name(entry->d_name);
            if (name != "." && name != "..")
                names.append(name);
        }
        ::closedir(folder);
        return names;
    }

    QByteArray mountTable() override
    {
        // The file's size is 0 to stat: it is read until its end.
        QByteArray table;
        const int descriptor = ::open("/proc/self/mounts", O_RDONLY | O_CLOEXEC);
        if (descriptor < 0)
            return table;
        char buffer[16384];
        for (;;) {
            const ssize_t size = ::read(descriptor, buffer, sizeof buffer);
            if (size > 0) {
                table.append(buffer, size);
            } else if (size == 0 || errno != EINTR) {
                // A failed read drops what was gathered, so that part of the table is not taken
                // for the whole.
                if (size < 0)
                    table.clear();
                break;
            }
        }
        ::close(descriptor);
        return table;
    }

    uid_t userId() override { return ::geteuid(); }
    gid_t groupId() override { return ::getegid(); }

    QByteArray accountHome() override
    {
        long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
        std::vector<char> buffer(size_t(size > 0 ? size : 16384));
        passwd entry{};
        passwd* found = nullptr;
        // ERANGE means the buffer is too small for the entry, so it doubles, say from 1024 to 2048
        // bytes, and the call is repeated. The strings of the entry lie in this buffer, so the
        // home is copied out before it goes.
        while (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == ERANGE)
            buffer.resize(buffer.size() * 2);
        return found != nullptr && found->pw_dir != nullptr ? QByteArray(found->pw_dir) : QByteArray();
    }

    QByteArray currentFolder() override
    {
        char* folder = ::getcwd(nullptr, 0);
        const QByteArray path(folder != nullptr ? folder : "");
        std::free(folder);
        return path;
    }

    bool hasLocale(const char* name) override
    {
        const locale_t locale = ::newlocale(LC_ALL_MASK, name, locale_t(nullptr));
        if (locale == locale_t(nullptr))
            return false;
        ::freelocale(locale);
        return true;
    }

    // Returns 0 with the lock held, else -1 with errno set; EINTR means that the time ran out or
    // another handled signal came. A null `lock` asks for an exclusive flock, otherwise for the
    // fcntl lock it describes.
    int waitForLock(int descriptor, const struct flock* lock, int milliseconds) override
    {
        sigevent event{};
        // The signal must reach this very thread, the one about to block. Sent to the process as a
        // whole, it could be handled by another thread and interrupt nothing here.
        event.sigev_notify = SIGEV_THREAD_ID;
        event.sigev_signo = lockWaitSignal();
        event._sigev_un._tid = ::gettid(); // sigev_notify_thread_id, which glibc 2.36 does not name
        timer_t timer;
        if (::timer_create(CLOCK_MONOTONIC, &event, &timer) != 0)
            return -1;
        // The calling thread may have the signal blocked, so it is let through for the wait and
        // the old mask is put back afterwards.
        sigset_t wanted;
        sigset_t before;
        sigemptyset(&wanted);
        sigaddset(&wanted, event.sigev_signo);
        ::pthread_sigmask(SIG_UNBLOCK, &wanted, &before);
        // The timer fires again every millisecond after the first time, so a signal that
        // arrives before the call blocks cannot leave it waiting without a bound.
        itimerspec when{};
        when.it_value.tv_sec = milliseconds / 1000;
        // The extra nanosecond keeps the time from being zero, which would disarm the timer: 0 ms
        // becomes 1 ns, and 2500 ms becomes 2 s and 500000001 ns.
        when.it_value.tv_nsec = long(milliseconds % 1000) * 1000000 + 1;
        when.it_interval.tv_nsec = 1000000;
        // The lock call is made only with the timer running, since without it the call could block
        // for good.
        int result = ::timer_settime(timer, 0, &when, nullptr);
        if (result == 0)
            result = lock != nullptr ? ::fcntl(descriptor, F_SETLKW, lock) : ::flock(descriptor, LOCK_EX);
        // Kept aside because the clean-up below may change errno, which tells the caller why the
        // wait failed.
        const int error = errno;
        ::timer_delete(timer);
        ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
        errno = error;
        return result;
    }

    qint64 monotonicMs() override
    {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }

    int access(const char* path, int mode) override { return ::access(path, mode); }
    int pipe(int descriptors[2], int flags) override { return ::pipe2(descriptors, flags); }
    pid_t fork() override { return ::fork(); }
    pid_t forkWithoutHandlers() override { return ::_Fork(); }
    int chdir(const char* path) override { return ::chdir(path); }
    int execve(const char* file, char* const arguments[], char* const environment[]) override
    {
        return ::execve(file, arguments, environment);
    }
};

// The interface in use, set for good by the first systemInterface() or installSystemInterface().
std::atomic<SystemInterface*> installed{nullptr};

} // namespace

SystemInterface& posixSystem()
{
    static auto* system = new PosixSystem; // outlives the threads that end after main
    return *system;
}

SystemInterface& systemInterface()
{
    SystemInterface* system = installed.load(std::memory_order_acquire);
    if (system != nullptr)
        return *system;
    SystemInterface* wanted = &posixSystem();
    // Two threads may get here together, and only one exchange succeeds. The loser finds the
    // winner's pointer in `system`; for the winner `system` stays null, so `wanted` is returned.
    // Both end up with the same object.
    installed.compare_exchange_strong(system, wanted, std::memory_order_acq_rel);
    return system != nullptr ? *system : *wanted;
}

// Returns false, changing nothing, once an interface is in use, even one that systemInterface()
// chose. Only the address is kept, so `system` must outlive every use of it.
bool installSystemInterface(SystemInterface& system)
{
    SystemInterface* none = nullptr;
    return installed.compare_exchange_strong(none, &system, std::memory_order_acq_rel);
}

int SystemInterface::watchInstance(int flags)
{
    return ::inotify_init1(flags);
}

// For a file this instance already watches, inotify returns the same watch number and replaces its
// events, unless `events` holds IN_MASK_ADD.
int SystemInterface::addWatch(int instance, const char* path, uint32_t events)
{
    return ::inotify_add_watch(instance, path, events);
}

int SystemInterface::removeWatch(int instance, int watch)
{
    return ::inotify_rm_watch(instance, watch);
}

// One read can return several events, each followed by a name of varying length, so the caller
// steps by each event's `len`. A buffer too small for the next event gives EINVAL.
ssize_t SystemInterface::readWatchEvents(int instance, void* buffer, size_t size)
{
    return ::read(instance, buffer, size);
}

int SystemInterface::closeWatchInstance(int instance)
{
    return ::close(instance);
}

} // namespace platform
