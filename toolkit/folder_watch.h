#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>

class QSocketNotifier;

namespace toolkit {

// Watches one folder for the names in it that come, go or change, by name (inotify), so that
// a list can look at just those instead of reading the whole folder again.
class FolderWatch final : public QObject
{
    Q_OBJECT

public:
    explicit FolderWatch(QObject* parent);
    ~FolderWatch() override;
    Q_DISABLE_COPY_MOVE(FolderWatch)

    // Watches the clean absolute `folder` instead of what was watched before, and its parent
    // for the folder's own name. False when the folder itself cannot be watched (missing, no
    // read permission, no watches left); its going is still told where the parent can be.
    bool watch(const QString& folder);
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

private:
    void readEvents();

    int m_fd = -1;
    int m_watch = -1;
    int m_parentWatch = -1;
    QByteArray m_name; // the folder's name in its parent
    QSocketNotifier* m_notifier = nullptr;
};

} // namespace toolkit
