#include "toolkit/folder_watch.h"

#include <QFile>
#include <QSocketNotifier>

#include <cerrno>

#include <sys/inotify.h>
#include <unistd.h>

namespace toolkit {

FolderWatch::FolderWatch(QObject* parent) : QObject(parent) {}

FolderWatch::~FolderWatch()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

bool FolderWatch::watch(const QString& folder)
{
    stop();
    if (m_fd < 0) {
        m_fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (m_fd < 0)
            return false;
        m_notifier = new QSocketNotifier(m_fd, QSocketNotifier::Read, this);
        connect(m_notifier, &QSocketNotifier::activated, this, &FolderWatch::readEvents);
    }
    // Only events of the folder's own entries: asking also for its files' attributes would
    // have the system mark every one of them at once, a pause in proportion to the folder.
    constexpr uint32_t events =
        IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;
    const QByteArray path = QFile::encodeName(folder);
    m_watch = ::inotify_add_watch(m_fd, path.constData(), events);
    // A folder removed while it is some process's current directory tells nothing itself
    // until that process leaves it; its parent tells at once.
    const qsizetype slash = path.lastIndexOf('/');
    if (path.size() > 1 && slash >= 0) {
        m_name = path.mid(slash + 1);
        const QByteArray parent = slash == 0 ? QByteArray("/") : path.left(slash);
        m_parentWatch = ::inotify_add_watch(m_fd, parent.constData(),
                                            IN_DELETE | IN_MOVED_FROM | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR);
    }
    return m_watch >= 0;
}

void FolderWatch::stop()
{
    // Watches of one folder share one number: the parent's may be the folder's own.
    if (m_watch >= 0)
        ::inotify_rm_watch(m_fd, m_watch);
    if (m_parentWatch >= 0 && m_parentWatch != m_watch)
        ::inotify_rm_watch(m_fd, m_parentWatch);
    m_watch = -1;
    m_parentWatch = -1;
}

void FolderWatch::readEvents()
{
    // Events of a watch removed since may still be queued; they carry its old number, which
    // the system does not give out again soon.
    alignas(inotify_event) char buffer[16384];
    QList<QByteArray> names;
    bool gone = false;
    bool overflow = false;
    for (;;) {
        const ssize_t length = ::read(m_fd, buffer, sizeof buffer);
        if (length <= 0)
            break;
        for (ssize_t at = 0; at < length;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            at += ssize_t(sizeof(inotify_event) + event->len);
            if (event->mask & IN_Q_OVERFLOW)
                overflow = true;
            if (event->wd < 0)
                continue;
            if (event->wd == m_parentWatch && event->wd != m_watch) {
                if ((event->mask & (IN_DELETE_SELF | IN_MOVE_SELF)) || (event->len > 0 && m_name == event->name))
                    gone = true;
            } else if (event->wd == m_watch) {
                if (event->mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT))
                    gone = true;
                else if (event->len > 0)
                    names << QByteArray(event->name);
            }
        }
    }
    if (overflow)
        Q_EMIT overflowed();
    if (!names.isEmpty())
        Q_EMIT entriesChanged(names);
    if (gone)
        Q_EMIT folderGone();
}

} // namespace toolkit
