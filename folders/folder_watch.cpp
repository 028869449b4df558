#include "folders/folder_watch.h"

#include "folders/worker_threads.h"
#include "platform/file_paths.h"
#include "platform/system_interface.h"

#include <QFile>
#include <QSocketNotifier>

#include <cerrno>
#include <utility>

#include <sys/inotify.h>

namespace folders {

// One inotify instance. Closed off the window's thread: closing waits until the system has let
// go of every watch it had, some milliseconds at times, tens of them on a busy machine.
class FolderWatch::Instance final
{
public:
    Instance() : descriptor(platform::systemInterface().watchInstance(IN_NONBLOCK | IN_CLOEXEC)) {}
    ~Instance()
    {
        if (descriptor >= 0)
            askDisk(DiskWork::Question, QString(),
                    [fd = descriptor] { platform::systemInterface().closeWatchInstance(fd); });
    }
    Instance(const Instance&) = delete;
    Instance& operator=(const Instance&) = delete;

    const int descriptor;
};

FolderWatch::FolderWatch(QObject* parent) : QObject(parent) {}

FolderWatch::~FolderWatch()
{
    m_adding.drop();
    delete m_notifier; // before the instance it listens to is closed
}

std::function<void()> FolderWatch::watch(const QString& folder)
{
    stop();
    if (m_instance == nullptr) {
        auto instance = std::make_shared<Instance>();
        if (instance->descriptor < 0)
            return [] {};
        m_instance = std::move(instance);
        m_notifier = new QSocketNotifier(m_instance->descriptor, QSocketNotifier::Read, this);
        m_notifier->setEnabled(false);
        connect(m_notifier, &QSocketNotifier::activated, this, &FolderWatch::readEvents);
    }
    const QByteArray path = QFile::encodeName(folder);
    const bool hasParent = path.size() > 1 && path.contains('/');
    m_name = hasParent ? platform::lastComponent(path) : QByteArray();
    const QByteArray parent = hasParent ? platform::parentFolder(path) : QByteArray();
    // Disabled until the numbers of the new watches are known here: their events wait in the
    // system meanwhile.
    m_notifier->setEnabled(false);
    auto [answer, add] =
        DiskAnswer<Watches>::deferred([instance = m_instance, path, parent, unwanted = std::exchange(m_unwanted, {})] {
            platform::SystemInterface& system = platform::systemInterface();
            for (const int watch : unwanted)
                system.removeWatch(instance->descriptor, watch);
            // Only events of the folder's own entries: asking also for its files' attributes would
            // have the system mark every one of them at once, a pause in proportion to the folder.
            constexpr uint32_t events =
                IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;
            Watches watches;
            watches.folder = system.addWatch(instance->descriptor, path.constData(), events);
            // A folder removed while it is some process's current directory tells nothing itself
            // until that process leaves it; its parent tells at once.
            if (!parent.isEmpty())
                watches.parent =
                    system.addWatch(instance->descriptor, parent.constData(),
                                    IN_DELETE | IN_MOVED_FROM | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR);
            return watches;
        });
    m_adding = answer;
    m_adding.whenAnswered(this, [this](const Watches& watches) {
        m_adding = {};
        m_watches = watches;
        m_notifier->setEnabled(true);
    });
    return add;
}

void FolderWatch::stop()
{
    if (m_adding.isValid()) {
        m_adding.drop();
        if (m_adding.isAnswered()) {
            m_watches = m_adding.value();
        } else {
            // The watches may still be added, by a call that may never return: their numbers
            // would come too late to tell their events from those of the next folder's, so
            // the next folder gets an instance of its own.
            dropInstance();
        }
        m_adding = {};
    }
    // Removed by the next call that adds watches, on its thread: a removal takes the system
    // some tens of microseconds. Their events are no longer told meanwhile. Watches of one
    // folder share one number: the parent's may be the folder's own.
    if (m_instance != nullptr) {
        if (m_watches.folder >= 0)
            m_unwanted << m_watches.folder;
        if (m_watches.parent >= 0 && m_watches.parent != m_watches.folder)
            m_unwanted << m_watches.parent;
    }
    m_watches = {};
}

void FolderWatch::dropInstance()
{
    // Later: this may be running inside the notifier's own signal.
    m_notifier->setEnabled(false);
    m_notifier->deleteLater();
    m_notifier = nullptr;
    m_instance.reset(); // closing it removes every watch it had
    m_unwanted.clear();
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
        const ssize_t length =
            platform::systemInterface().readWatchEvents(m_instance->descriptor, buffer, sizeof buffer);
        if (length <= 0)
            break;
        for (ssize_t at = 0; at < length;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            at += ssize_t(sizeof(inotify_event) + event->len);
            if (event->mask & IN_Q_OVERFLOW)
                overflow = true;
            if (event->wd < 0)
                continue;
            if (event->wd == m_watches.parent && event->wd != m_watches.folder) {
                if ((event->mask & (IN_DELETE_SELF | IN_MOVE_SELF)) || (event->len > 0 && m_name == event->name))
                    gone = true;
            } else if (event->wd == m_watches.folder) {
                if (event->mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT))
                    gone = true;
                else if (event->len > 0)
                    names << QByteArray(event->name);
            }
        }
    }
    if (overflow && (m_watches.folder >= 0 || m_watches.parent >= 0))
        Q_EMIT overflowed();
    if (!names.isEmpty())
        Q_EMIT entriesChanged(names);
    if (gone)
        Q_EMIT folderGone();
}

} // namespace folders
