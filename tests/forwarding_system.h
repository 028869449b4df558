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
    // Keeps only the address of next, so that object must outlive this one. Forwarders can be
    // stacked by giving one as the next of another; a call then passes through each in turn until
    // an override answers it or it reaches the last interface.
    explicit ForwardingSystem(platform::SystemInterface& next = platform::posixSystem()) : m_next(&next) {}

    // As in the forwarders below, forward() is asked anew for each call, and the Call it returns
    // is a temporary that lives until the result is ready to return. A derived class that chooses
    // per call must therefore send a descriptor's later calls to an interface that knows it.
    int open(const char* path, int flags, mode_t mode) override { return forward()->open(path, flags, mode); }
    int close(int descriptor) override { return forward()->close(descriptor); }
    ssize_t pread(int descriptor, void* buffer, size_t size, off_t offset) override
    {
        return forward()->pread(descriptor, buffer, size, offset);
    }
    // A short count or an error goes back to the caller unchanged; nothing is repeated here.
    ssize_t write(int descriptor, const void* buffer, size_t size) override
    {
        return forward()->write(descriptor, buffer, size);
    }
    int fdatasync(int descriptor) override { return forward()->fdatasync(descriptor); }
    int fsync(int descriptor) override { return forward()->fsync(descriptor); }
    int fstat(int descriptor, struct stat* status) override { return forward()->fstat(descriptor, status); }
    // The status calls stat(), lstat(), fstat() and statAt() are passed on separately, so
    // overriding one leaves the others as they are.
    int stat(const char* path, struct stat* status) override { return forward()->stat(path, status); }
    int lstat(const char* path, struct stat* status) override { return forward()->lstat(path, status); }
    int fchown(int descriptor, uid_t owner, gid_t group) override
    {
        return forward()->fchown(descriptor, owner, group);
    }
    int fchmod(int descriptor, mode_t mode) override { return forward()->fchmod(descriptor, mode); }
    ssize_t listAttributes(int descriptor, char* names, size_t size) override
    {
        return forward()->listAttributes(descriptor, names, size);
    }
    ssize_t getAttribute(int descriptor, const char* name, void* value, size_t size) override
    {
        return forward()->getAttribute(descriptor, name, value, size);
    }
    int setAttribute(int descriptor, const char* name, const void* value, size_t size, int flags) override
    {
        return forward()->setAttribute(descriptor, name, value, size, flags);
    }
    int removeAttribute(int descriptor, const char* name) override
    {
        return forward()->removeAttribute(descriptor, name);
    }
    int rename(const char* from, const char* to) override { return forward()->rename(from, to); }
    int unlink(const char* path) override { return forward()->unlink(path); }
    int mkdir(const char* path, mode_t mode) override { return forward()->mkdir(path, mode); }
    int linkAt(int fromDirectory, const char* from, int toDirectory, const char* to, int flags) override
    {
        return forward()->linkAt(fromDirectory, from, toDirectory, to, flags);
    }
    QByteArray readLink(const char* path) override { return forward()->readLink(path); }
    int flock(int descriptor, int operation) override { return forward()->flock(descriptor, operation); }
    int setLock(int descriptor, const struct flock* lock) override { return forward()->setLock(descriptor, lock); }
    // The Call lasts through the whole wait, so whatever its release function gives back stays
    // held that long.
    int waitForLock(int descriptor, const struct flock* lock, int milliseconds) override
    {
        return forward()->waitForLock(descriptor, lock, milliseconds);
    }
    // Passed on as a call of its own: an override of open() in a derived class does not see
    // folders opened here.
    int openFolder(const char* path) override { return forward()->openFolder(path); }
    ssize_t readFolder(int descriptor, void* buffer, size_t size) override
    {
        return forward()->readFolder(descriptor, buffer, size);
    }
    int statAt(int directory, const char* name, struct stat* status) override
    {
        return forward()->statAt(directory, name, status);
    }
    int accessAt(int directory, const char* name, int mode) override
    {
        return forward()->accessAt(directory, name, mode);
    }
    // The list is returned by value and is complete before the Call ends, so it does not depend on
    // what is released then.
    QList<QByteArray> listFolder(const char* path) override { return forward()->listFolder(path); }
    QByteArray mountTable() override { return forward()->mountTable(); }
    uid_t userId() override { return forward()->userId(); }
    gid_t groupId() override { return forward()->groupId(); }
    QByteArray accountHome() override { return forward()->accountHome(); }
    QByteArray currentFolder() override { return forward()->currentFolder(); }
    bool hasLocale(const char* name) override { return forward()->hasLocale(name); }
    qint64 monotonicMs() override { return forward()->monotonicMs(); }
    int watchInstance(int flags) override { return forward()->watchInstance(flags); }
    int addWatch(int instance, const char* path, uint32_t events) override
    {
        return forward()->addWatch(instance, path, events);
    }
    int removeWatch(int instance, int watch) override { return forward()->removeWatch(instance, watch); }
    ssize_t readWatchEvents(int instance, void* buffer, size_t size) override
    {
        return forward()->readWatchEvents(instance, buffer, size);
    }
    int closeWatchInstance(int instance) override { return forward()->closeWatchInstance(instance); }
    int access(const char* path, int mode) override { return forward()->access(path, mode); }
    int pipe(int descriptors[2], int flags) override { return forward()->pipe(descriptors, flags); }
    // A successful fork returns in both processes, and the temporary Call is destroyed in each. A
    // release function therefore runs twice, once in the parent and once in the child, and must be
    // fit to run in both.
    pid_t fork() override { return forward()->fork(); }
    pid_t forkWithoutHandlers() override { return forward()->forkWithoutHandlers(); }
    int chdir(const char* path) override { return forward()->chdir(path); }
    // On success this does not return, so the Call is not destroyed and its release function does
    // not run. Only a failed call comes back and releases.
    int execve(const char* file, char* const arguments[], char* const environment[]) override
    {
        return forward()->execve(file, arguments, environment);
    }

protected:
    // One call on its way: the interface it goes on to, kept for as long as the call lasts
    // (`release` runs when it is done).
    class Call final
    {
    public:
        // With the default arguments nothing runs at the end. The context is handed to the release
        // function as given, null included.
        Call(platform::SystemInterface& to, void (*release)(void*) = nullptr, void* context = nullptr)
            : m_to(to), m_release(release), m_context(context)
        {
        }
        // Runs after the forwarded call but before the caller sees the result, so a release
        // function that changes errno would hide the value the call left there.
        ~Call()
        {
            if (m_release != nullptr)
                m_release(m_context);
        }
        // A copy would run the release function a second time. forward() can still return a Call
        // by value, because the object is built directly in the caller's temporary.
        Call(const Call&) = delete;
        Call& operator=(const Call&) = delete;
        // Gives a plain pointer, so forward()->close(3) ends as close(3) on the chosen interface.
        platform::SystemInterface* operator->() const { return &m_to; }

    private:
        platform::SystemInterface& m_to;
        void (*m_release)(void*);
        void* m_context;
    };
    // Where a call passed on goes: `next` unless a derived interface chooses per call.
    virtual Call forward() { return Call(*m_next); }

    // The interface given at construction, which a derived one's own calls go on to.
    platform::SystemInterface& next() const { return *m_next; }

private:
    // Not owned. It is set from a reference and not changed afterwards, so it needs no null test.
    platform::SystemInterface* m_next;
};

} // namespace test
