#pragma once

#include <QByteArray>
#include <QList>

#include <sys/file.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <fcntl.h>

namespace platform {

// The few operations of the operating system that the profile file service, program start,
// the drive list and the lists' folder reads use. Each behaves as the POSIX call of the same
// name: it returns what that call returns and sets errno on failure. Paths are the bytes the
// file system sees.
//
// posixSystem() is the real one and the default. A process may install another one once,
// before anything uses the services (installSystemInterface): a test's that makes writes fail
// as on a full disk, say. It is never swapped afterwards, so the threads that call the
// services (the window's, the disk threads of the folder engine, the program starts' and the
// settings writer's, the status slices on Qt's global pool) need no token and nothing is ever
// waited for to change it; an interface that must change its behaviour does so itself.
class SystemInterface
{
public:
    virtual ~SystemInterface() = default;

    virtual int open(const char* path, int flags, mode_t mode) = 0;
    virtual int close(int descriptor) = 0;
    virtual ssize_t pread(int descriptor, void* buffer, size_t size, off_t offset) = 0;
    virtual ssize_t write(int descriptor, const void* buffer, size_t size) = 0;
    virtual int fdatasync(int descriptor) = 0;
    virtual int fsync(int descriptor) = 0; // of a folder: makes the renames in it durable
    virtual int fstat(int descriptor, struct stat* status) = 0;
    virtual int stat(const char* path, struct stat* status) = 0;
    virtual int lstat(const char* path, struct stat* status) = 0;
    virtual int fchown(int descriptor, uid_t owner, gid_t group) = 0;
    virtual int fchmod(int descriptor, mode_t mode) = 0;
    // The extended attributes of an open file (its POSIX ACL among them, as the attribute
    // system.posix_acl_access): flistxattr(2), fgetxattr(2), fsetxattr(2), fremovexattr(2).
    virtual ssize_t listAttributes(int descriptor, char* names, size_t size) = 0;
    virtual ssize_t getAttribute(int descriptor, const char* name, void* value, size_t size) = 0;
    virtual int setAttribute(int descriptor, const char* name, const void* value, size_t size, int flags) = 0;
    virtual int removeAttribute(int descriptor, const char* name) = 0;
    virtual int rename(const char* from, const char* to) = 0;
    virtual int unlink(const char* path) = 0;
    virtual int mkdir(const char* path, mode_t mode) = 0;
    // linkat(2): gives the file at `from` (in the folder open at `fromDirectory`, or
    // AT_FDCWD) the new name `to`; with AT_SYMLINK_FOLLOW a file opened with O_TMPFILE gets
    // its first name through its /proc/self/fd link.
    virtual int linkAt(int fromDirectory, const char* from, int toDirectory, const char* to, int flags) = 0;
    // The target of a link, empty on failure (errno set).
    virtual QByteArray readLink(const char* path) = 0;
    // flock(2), and fcntl(2) with F_SETLK.
    virtual int flock(int descriptor, int operation) = 0;
    virtual int setLock(int descriptor, const struct flock* lock) = 0;
    // Waits at most `milliseconds` for an exclusive lock and takes it: flock(2) with LOCK_EX
    // when `lock` is null, else fcntl(2) with F_SETLKW. 0 once taken; -1 with errno EINTR
    // when the time ran out first, or with the call's own error. A waiter blocked in the
    // kernel is woken when the holder lets go, so it is not starved by a holder that takes
    // the lock again at once, as one that only tries now and then would be.
    virtual int waitForLock(int descriptor, const struct flock* lock, int milliseconds) = 0;
    // A folder opened to read its entries: open(2) with O_RDONLY | O_DIRECTORY | O_CLOEXEC,
    // closed with close().
    virtual int openFolder(const char* path) = 0;
    // getdents64(2): the next entries of the folder open at `descriptor` that fit into
    // `buffer` (8-byte aligned), as struct dirent64 records; 0 at the end of the folder.
    // Called once for a bufferful of entries, not for each one.
    virtual ssize_t readFolder(int descriptor, void* buffer, size_t size) = 0;
    // fstatat(2) with no flags: the status of `name` in the folder open at `directory` (or
    // AT_FDCWD), a link followed; what the lists ask of each entry the listing cannot tell.
    virtual int statAt(int directory, const char* name, struct stat* status) = 0;
    // faccessat(2) with AT_EACCESS: whether the effective ids may use `name` in the folder open
    // at `directory` (or AT_FDCWD) as `mode` (X_OK and the like) says.
    virtual int accessAt(int directory, const char* name, int mode) = 0;
    // The names in a folder without "." and "..", empty when it cannot be read.
    virtual QList<QByteArray> listFolder(const char* path) = 0;
    // The text of the mount table, /proc/self/mounts: one mount a line (device, mount point
    // with "\040"-style escapes, type, options...). Empty when it cannot be read.
    virtual QByteArray mountTable() = 0;
    virtual uid_t userId() = 0;
    virtual gid_t groupId() = 0;
    // The account's home folder from the password database, empty when it has none.
    virtual QByteArray accountHome() = 0;
    // getcwd(3): the current directory, empty on failure.
    virtual QByteArray currentFolder() = 0;
    // Whether the C library has the locale `name` ("ja_JP.UTF-8"): newlocale(3) of it for
    // every category succeeds.
    virtual bool hasLocale(const char* name) = 0;
    // A monotonic clock in milliseconds, for waiting on a lock with a bound.
    virtual qint64 monotonicMs() = 0;
    // Folder watches: inotify_init1(2), inotify_add_watch(2), inotify_rm_watch(2), read(2)
    // of the instance's events, and close(2) of the instance. Adding a watch looks the path
    // up, which a volume that does not answer holds up. The real calls unless a test's
    // interface says otherwise.
    virtual int watchInstance(int flags);
    virtual int addWatch(int instance, const char* path, uint32_t events);
    virtual int removeWatch(int instance, int watch);
    virtual ssize_t readWatchEvents(int instance, void* buffer, size_t size);
    virtual int closeWatchInstance(int instance);

    // Program start: access(2); pipe2(2); fork(2); _Fork(3), a fork that runs no atfork
    // handlers, for a process that is itself the copy of a threaded one; chdir(2); execve(2).
    // forkWithoutHandlers, chdir and execve are called in a process that fork made, between
    // fork and exec, where only async-signal-safe calls may be made: they must make no other
    // (no allocation, no lock), and neither may anything they call.
    virtual int access(const char* path, int mode) = 0;
    virtual int pipe(int descriptors[2], int flags) = 0;
    virtual pid_t fork() = 0;
    virtual pid_t forkWithoutHandlers() = 0;
    virtual int chdir(const char* path) = 0;
    virtual int execve(const char* file, char* const arguments[], char* const environment[]) = 0;
};

// The operating system itself. Never destroyed: threads still running at exit may call it.
SystemInterface& posixSystem();

// The interface the services use: the one installed, or posixSystem().
SystemInterface& systemInterface();

// Makes `system` the interface of the rest of the process's life. Only before the first call of
// systemInterface(), and only once: true when installed, false (nothing changed) when the
// services have used an interface already. `system` must never be destroyed.
bool installSystemInterface(SystemInterface& system);

} // namespace platform
