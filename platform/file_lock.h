#pragma once

#include <QString>

namespace platform {

// An exclusive advisory lock on a folder, held from construction until destruction and
// shared by every process of the program: two writers of a settings file in that folder
// take turns. The lock goes with the process, so a crash never leaves it behind.
class FolderLock final
{
public:
    explicit FolderLock(const QString& folder);
    ~FolderLock();
    Q_DISABLE_COPY_MOVE(FolderLock)

    // False when the folder could not be opened or locked; the holder then goes on
    // without the lock.
    bool isLocked() const { return m_locked; }

private:
    int m_descriptor = -1;
    bool m_locked = false;
};

} // namespace platform
