#include "platform/file_lock.h"

#include "platform/system_interface.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <limits>
#include <sys/file.h>

namespace platform {
namespace {

// The milliseconds left until the deadline, 0 once it has passed.
int timeLeft(qint64 deadline)
{
    return int(qBound<qint64>(0, deadline - systemInterface().monotonicMs(), qint64(std::numeric_limits<int>::max())));
}

} // namespace

FolderLock::FolderLock(const QString& folder, int timeoutMs)
{
    const qint64 deadline = systemInterface().monotonicMs() + timeoutMs;
    m_descriptor = systemInterface().open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
    if (m_descriptor < 0)
        return;
    if (lockFolder(deadline) || errno == EWOULDBLOCK)
        return; // locked, or held by another for too long
    systemInterface().close(m_descriptor);
    m_descriptor = -1;
    lockFile(folder, deadline);
}

FolderLock::~FolderLock()
{
    if (m_descriptor >= 0)
        systemInterface().close(m_descriptor); // closing releases either kind of lock
}

// True once locked; false with errno EWOULDBLOCK when the deadline passed, or with the
// error of a file system that has no flock.
bool FolderLock::lockFolder(qint64 deadline)
{
    for (;;) {
        if (systemInterface().flock(m_descriptor, LOCK_EX | LOCK_NB) == 0)
            return m_locked = true;
        if (errno == EINTR)
            continue;
        if (errno != EWOULDBLOCK)
            return false;
        // Held by another: wait in the kernel, which wakes this waiter as soon as the lock
        // is let go, rather than trying now and then and losing it to a quick re-taker.
        const int left = timeLeft(deadline);
        if (left > 0 && systemInterface().waitForLock(m_descriptor, nullptr, left) == 0)
            return m_locked = true;
        if (left > 0 && errno != EINTR)
            return false;
        if (timeLeft(deadline) == 0) {
            errno = EWOULDBLOCK;
            return false;
        }
    }
}

bool FolderLock::lockFile(const QString& folder, qint64 deadline)
{
    const QByteArray path = QFile::encodeName(folder + QStringLiteral("/.pvd.lock"));
    m_descriptor = systemInterface().open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (m_descriptor < 0)
        return false;
    struct flock lock
    {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET; // l_start 0, l_len 0: the whole file
    for (;;) {
        if (systemInterface().setLock(m_descriptor, &lock) == 0)
            return m_locked = true;
        if (errno == EINTR)
            continue;
        if (errno != EACCES && errno != EAGAIN)
            return false;
        const int left = timeLeft(deadline);
        if (left > 0 && systemInterface().waitForLock(m_descriptor, &lock, left) == 0)
            return m_locked = true;
        if (left > 0 && errno != EINTR)
            return false;
        if (timeLeft(deadline) == 0)
            return false;
    }
}

} // namespace platform
