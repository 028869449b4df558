#pragma once

#include "folders/disk_answer.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class QSocketNotifier;

namespace folders {

// Watches one folder for the names in it that come, go or change, by name (inotify), so that
// a list can look at just those instead of reading the whole folder again.
//
// Nothing of it waits on a disk on the thread that owns it: adding a watch looks the folder
// up, which a volume that does not answer holds up, so the watches are added by a call that
// the owner makes on a thread of its own, such as the one that reads the folder.
class FolderWatch final : public QObject
{
    Q_OBJECT

public:
    explicit FolderWatch(QObject* parent);
    ~FolderWatch() override;
    Q_DISABLE_COPY_MOVE(FolderWatch)

    // Watches the clean absolute `folder` instead of what was watched before, and its parent
    // for the folder's own name. The watches are added by the call returned, to be made once,
    // off this thread, before the folder is read, so that nothing changing meanwhile goes
    // unseen; nothing is told of the folder until that call has returned and this thread's
    // event loop has run. A folder that cannot be watched (missing, no read permission, no
    // watches left) tells nothing; its going is still told where the parent can be watched.
    // The call may be made after this watch has been stopped or destroyed: it then watches
    // nothing that is told.
    std::function<void()> watch(const QString& folder);
    // Watches nothing from here on, at once.
    void stop();

Q_SIGNALS:
    // Names in the folder that were created, removed or renamed. A file whose permissions
    // change is not told.
    void entriesChanged(const QList<QByteArray>& names);
    // The folder itself was removed, moved or unmounted, or its name in the parent changed:
    // the receiver looks whether it is still there.
    void folderGone();
    // The system dropped events: anything may have changed.
    void overflowed();

public:
    // The watch numbers of one folder and its parent, -1 where none was added.
    struct Watches
    {
        int folder = -1;
        int parent = -1;
    };

private:
    class Instance;
    void readEvents();
    void dropInstance();

    std::shared_ptr<Instance> m_instance; // shared with the calls that add watches to it
    QSocketNotifier* m_notifier = nullptr;
    DiskAnswer<Watches> m_adding; // the watches being added, until they are told here
    Watches m_watches;            // the watches whose events are told
    QList<int> m_unwanted;        // watches stopped, not yet removed
    QByteArray m_name;            // the folder's name in its parent
};

} // namespace folders
