// The base of the tests' interfaces to the operating system: every call passed on as it is.
#pragma once

#include "platform/system_interface.h"

namespace test {

// Passes every call of the system interface on to `next` (the operating system itself unless
// another is given). A test's system derives from it and overrides only the calls it changes;
// a call added to SystemInterface gets its one forwarder here.
class ForwardingSystem : public platform::SystemInterface
{
public:
    explicit ForwardingSystem(platform::SystemInterface& next = platform::posixSystem()) : m_next(next) {}

    int open(const char* path, int flags, mode_t mode) override { return m_next.open(path, flags, mode); }
    int close(int descriptor) override { return m_next.close(descriptor); }
    ssize_t pread(int descriptor, void* buffer, size_t size, off_t offset) override
    {
        return m_next.pread(descriptor, buffer, size, offset);
    }
    ssize_t write(int descriptor, const void* buffer, size_t size) override
    {
        return m_next.write(descriptor, buffer, size);
    }
    int fdatasync(int descriptor) override { return m_next.fdatasync(descriptor); }
    int fsync(int descriptor) override { return m_next.fsync(descriptor); }
    int fstat(int descriptor, struct stat* status) override { return m_next.fstat(descriptor, status); }
    int stat(const char* path, struct stat* status) override { return m_next.stat(path, status); }
    int lstat(const char* path, struct stat* status) override { return m_next.lstat(path, status); }
    int fchown(int descriptor, uid_t owner, gid_t group) override { return m_next.fchown(descriptor, owner, group); }
    int fchmod(int descriptor, mode_t mode) override { return m_next.fchmod(descriptor, mode); }
    ssize_t listAttributes(int descriptor, char* names, size_t size) override
    {
        return m_next.listAttributes(descriptor, names, size);
    }
    ssize_t getAttribute(int descriptor, const char* name, void* value, size_t size) override
    {
        return m_next.getAttribute(descriptor, name, value, size);
    }
    int setAttribute(int descriptor, const char* name, const void* value, size_t size, int flags) override
    {
        return m_next.setAttribute(descriptor, name, value, size, flags);
    }
    int removeAttribute(int descriptor, const char* name) override { return m_next.removeAttribute(descriptor, name); }
    int rename(const char* from, const char* to) override { return m_next.rename(from, to); }
    int unlink(const char* path) override { return m_next.unlink(path); }
    int mkdir(const char* path, mode_t mode) override { return m_next.mkdir(path, mode); }
    int linkAt(int fromDirectory, const char* from, int toDirectory, const char* to, int flags) override
    {
        return m_next.linkAt(fromDirectory, from, toDirectory, to, flags);
    }
    QByteArray readLink(const char* path) override { return m_next.readLink(path); }
    int flock(int descriptor, int operation) override { return m_next.flock(descriptor, operation); }
    int setLock(int descriptor, const struct flock* lock) override { return m_next.setLock(descriptor, lock); }
    int waitForLock(int descriptor, const struct flock* lock, int milliseconds) override
    {
        return m_next.waitForLock(descriptor, lock, milliseconds);
    }
    int openFolder(const char* path) override { return m_next.openFolder(path); }
    ssize_t readFolder(int descriptor, void* buffer, size_t size) override
    {
        return m_next.readFolder(descriptor, buffer, size);
    }
    int statAt(int directory, const char* name, struct stat* status) override
    {
        return m_next.statAt(directory, name, status);
    }
    int accessAt(int directory, const char* name, int mode) override { return m_next.accessAt(directory, name, mode); }
    QList<QByteArray> listFolder(const char* path) override { return m_next.listFolder(path); }
    QByteArray mountTable() override { return m_next.mountTable(); }
    uid_t userId() override { return m_next.userId(); }
    gid_t groupId() override { return m_next.groupId(); }
    QByteArray accountHome() override { return m_next.accountHome(); }
    QByteArray currentFolder() override { return m_next.currentFolder(); }
    bool hasLocale(const char* name) override { return m_next.hasLocale(name); }
    qint64 monotonicMs() override { return m_next.monotonicMs(); }
    int watchInstance(int flags) override { return m_next.watchInstance(flags); }
    int addWatch(int instance, const char* path, uint32_t events) override
    {
        return m_next.addWatch(instance, path, events);
    }
    int removeWatch(int instance, int watch) override { return m_next.removeWatch(instance, watch); }
    ssize_t readWatchEvents(int instance, void* buffer, size_t size) override
    {
        return m_next.readWatchEvents(instance, buffer, size);
    }
    int closeWatchInstance(int instance) override { return m_next.closeWatchInstance(instance); }
    int access(const char* path, int mode) override { return m_next.access(path, mode); }
    int pipe(int descriptors[2], int flags) override { return m_next.pipe(descriptors, flags); }
    pid_t fork() override { return m_next.fork(); }
    pid_t forkWithoutHandlers() override { return m_next.forkWithoutHandlers(); }
    int chdir(const char* path) override { return m_next.chdir(path); }
    int execve(const char* file, char* const arguments[], char* const environment[]) override
    {
        return m_next.execve(file, arguments, environment);
    }

protected:
    // The interface the calls go on to.
    platform::SystemInterface& next() const { return m_next; }

private:
    platform::SystemInterface& m_next;
};

} // namespace test
