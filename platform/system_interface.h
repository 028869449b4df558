#pragma once

#include <QByteArray>
#include <QList>

#include <sys/file.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <fcntl.h>

namespace platform {

// The few operations of the operating system that the profile file service uses. Each
// behaves as the POSIX call of the same name: it returns what that call returns and sets
// errno on failure. Paths are the bytes the file system sees.
//
// posixSystem() is the real one and the default; a test installs another one (for example
// one that makes writes fail as on a full disk) with setSystemInterface and puts the
// previous one back when done. Only the thread that uses the profile service may do so.
class SystemInterface
{
public:
    virtual ~SystemInterface() = default;

    virtual int open(const char* path, int flags, mode_t mode) = 0;
    virtual int close(int descriptor) = 0;
    virtual ssize_t read(int descriptor, void* buffer, size_t size) = 0;
    virtual ssize_t write(int descriptor, const void* buffer, size_t size) = 0;
    virtual int fdatasync(int descriptor) = 0;
    virtual int fsync(int descriptor) = 0; // of a folder: makes the renames in it durable
    virtual int fstat(int descriptor, struct stat* status) = 0;
    virtual int stat(const char* path, struct stat* status) = 0;
    virtual int lstat(const char* path, struct stat* status) = 0;
    virtual int fchown(int descriptor, uid_t owner, gid_t group) = 0;
    virtual int fchmod(int descriptor, mode_t mode) = 0;
    virtual int rename(const char* from, const char* to) = 0;
    virtual int unlink(const char* path) = 0;
    virtual int mkdir(const char* path, mode_t mode) = 0;
    // The target of a link, empty on failure (errno set).
    virtual QByteArray readLink(const char* path) = 0;
    // flock(2), and fcntl(2) with F_SETLK.
    virtual int flock(int descriptor, int operation) = 0;
    virtual int setLock(int descriptor, const struct flock* lock) = 0;
    // The names in a folder without "." and "..", empty when it cannot be read.
    virtual QList<QByteArray> listFolder(const char* path) = 0;
    virtual uid_t userId() = 0;
    virtual gid_t groupId() = 0;
    // The account's home folder from the password database, empty when it has none.
    virtual QByteArray accountHome() = 0;
    // A monotonic clock in milliseconds, and a pause, for waiting on a lock with a bound.
    virtual qint64 monotonicMs() = 0;
    virtual void sleepMs(int milliseconds) = 0;
};

// The operating system itself.
SystemInterface& posixSystem();

// The interface the profile file service uses now: posixSystem() unless another is set.
SystemInterface& systemInterface();

// Makes `system` the one used from now on (nullptr: posixSystem()) and returns the one used
// before. The caller keeps ownership and keeps it alive while it is installed.
SystemInterface* setSystemInterface(SystemInterface* system);

} // namespace platform
