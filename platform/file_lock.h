#pragma once

#include <QString>

namespace platform {

// An exclusive advisory lock on a folder, held from construction until destruction and
// shared by every process of the program: two writers of a settings file in that folder
// take turns. The lock goes with the process, so a crash never leaves it behind.
//
// It is a flock(2) on the folder; where the file system refuses that (ENOLCK and the like,
// as some network file systems do), an fcntl(2) lock on the file ".pvd.lock" in the folder,
// which stays there. Taking it waits at most `timeoutMs` for another holder to let go, so a
// stuck process cannot hold the caller up for longer. Operations go through
// systemInterface().
class FolderLock final
{
public:
    static constexpr int defaultTimeoutMs = 4000;

    explicit FolderLock(const QString& folder, int timeoutMs = defaultTimeoutMs);
    ~FolderLock();
    Q_DISABLE_COPY_MOVE(FolderLock)

    // False when no lock could be had in time, or none at all; the holder must then not
    // change the files the lock guards.
    bool isLocked() const { return m_locked; }

private:
    bool lockFolder(qint64 deadline);
    bool lockFile(const QString& folder, qint64 deadline);

    int m_descriptor = -1;
    bool m_locked = false;
};

} // namespace platform
