#include "platform/file_lock.h"

#include "platform/system_interface.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>

namespace platform {
namespace {

constexpr int pollIntervalMs = 10;

// Waits one poll interval unless that would pass the deadline; false once it has passed.
bool waitBefore(qint64 deadline)
{
    SystemInterface& system = systemInterface();
    const qint64 left = deadline - system.monotonicMs();
    if (left <= 0)
        return false;
    system.sleepMs(int(qMin<qint64>(left, pollIntervalMs)));
    return true;
}

} // namespace

FolderLock::FolderLock(const QString& folder, int timeoutMs)
{
    const qint64 deadline = systemInterface().monotonicMs() + timeoutMs;
    m_descriptor = systemInterface().open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
    if (m_descriptor < 0)
        return;
    if (lockFolder(deadline))
        return;
    if (m_locked || errno == EWOULDBLOCK)
        return; // held by another for too long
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
        if (systemInterface().flock(m_descriptor, LOCK_EX | LOCK_NB) == 0) {
            m_locked = true;
            return true;
        }
        if (errno == EINTR)
            continue;
        if (errno != EWOULDBLOCK)
            return false;
        if (!waitBefore(deadline)) {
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
        if (systemInterface().setLock(m_descriptor, &lock) == 0) {
            m_locked = true;
            return true;
        }
        if (errno == EINTR)
            continue;
        if ((errno != EACCES && errno != EAGAIN) || !waitBefore(deadline))
            return false;
    }
}

} // namespace platform
