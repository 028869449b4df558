#include "platform/system_interface.h"

#include <cerrno>
#include <chrono>
#include <dirent.h>
#include <limits.h>
#include <pwd.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace platform {
namespace {

class PosixSystem final : public SystemInterface
{
public:
    int open(const char* path, int flags, mode_t mode) override { return ::open(path, flags, mode); }
    int close(int descriptor) override { return ::close(descriptor); }
    ssize_t read(int descriptor, void* buffer, size_t size) override { return ::read(descriptor, buffer, size); }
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
    int rename(const char* from, const char* to) override { return ::rename(from, to); }
    int unlink(const char* path) override { return ::unlink(path); }
    int mkdir(const char* path, mode_t mode) override { return ::mkdir(path, mode); }

    QByteArray readLink(const char* path) override
    {
        QByteArray target(PATH_MAX, Qt::Uninitialized);
        const ssize_t size = ::readlink(path, target.data(), size_t(target.size()));
        if (size <= 0 || size >= target.size())
            return {};
        target.truncate(size);
        return target;
    }

    int flock(int descriptor, int operation) override { return ::flock(descriptor, operation); }
    int setLock(int descriptor, const struct flock* lock) override { return ::fcntl(descriptor, F_SETLK, lock); }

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
        while (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == ERANGE)
            buffer.resize(buffer.size() * 2);
        return found != nullptr && found->pw_dir != nullptr ? QByteArray(found->pw_dir) : QByteArray();
    }

    qint64 monotonicMs() override
    {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }

    void sleepMs(int milliseconds) override { std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds)); }

    int access(const char* path, int mode) override { return ::access(path, mode); }
    int pipe(int descriptors[2], int flags) override { return ::pipe2(descriptors, flags); }
    pid_t fork() override { return ::fork(); }
    pid_t forkWithoutHandlers() override { return ::_Fork(); }
    int execve(const char* file, char* const arguments[], char* const environment[]) override
    {
        return ::execve(file, arguments, environment);
    }
};

SystemInterface*& installed()
{
    static SystemInterface* system = nullptr;
    return system;
}

} // namespace

SystemInterface& posixSystem()
{
    static PosixSystem system;
    return system;
}

SystemInterface& systemInterface()
{
    SystemInterface* system = installed();
    return system != nullptr ? *system : posixSystem();
}

SystemInterface* setSystemInterface(SystemInterface* system)
{
    SystemInterface* previous = &systemInterface();
    installed() = system;
    return previous;
}

} // namespace platform
