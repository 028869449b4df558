#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <cstddef>
#include <functional>
#include <memory>

namespace folders {

// Work for the processors alone (sorting names, looking at entries' status in slices once
// their folder has answered) runs on Qt's global thread pool, which no question that may
// wait on a disk is given, so that a volume that stops answering never holds it up.

// Calls work(0) .. work(count - 1) on the pool's threads and this one, and returns when all
// have returned.
void forEachInParallel(size_t count, const std::function<void(size_t)>& work);

// Work handed to the pool, to be waited for later.
class PoolWork final
{
public:
    // Starts `work` on the pool.
    explicit PoolWork(std::function<void()> work);
    // Waits for it.
    ~PoolWork();
    PoolWork(const PoolWork&) = delete;
    PoolWork& operator=(const PoolWork&) = delete;

    // Returns once the work has returned.
    void wait();

private:
    struct State;
    std::unique_ptr<State> m_state;
};

// Questions that may wait on a disk (opening and reading a folder, status calls, adding
// watches) run on threads of their own, never on the pool. Each goes with the path it is
// about and its kind (a folder's whole read, or a question about the path):
// - questions of one kind about one path are answered one after another, in the order
//   asked, on one thread: a path that does not answer holds up one thread however often it
//   is asked about, and a question of that kind about it waits behind the stuck one;
// - other paths get threads of their own, started for them and ending once no question of
//   theirs is left, so that stuck ones do not hold them up;
// - at most volumeThreadLimit threads ask one volume (told by the mount table) at once: past
//   that, a question about a further path of the volume waits for one of them to come free,
//   while other volumes still get threads. So a volume that stops answering holds at most
//   that many threads, however much is asked of it, each ending once the volume answers;
// - a question is never answered on the caller's thread: when the system can make no thread,
//   it waits for one of its volume to come free, or for the next thread that comes free on
//   any volume, or for the next question, which tries to make one anew.
// A program start (ProgramStart) goes on a lane of its own for its path, apart from the
// lists' questions about that file: it may wait for seconds where Wine starts a viewer.
constexpr int volumeThreadLimit = 8;

// The mount point of the volume that holds `path`, by the mount points of the mount table
// alone (asking the path's status could wait on the volume): the longest that is `path` or a
// parent of it, "/" when none is.
QByteArray volumeHolding(const QList<QByteArray>& mountPoints, const QByteArray& path);
// The mount points of the mount table now.
QList<QByteArray> mountPointsNow();

enum class DiskWork { ReadFolder, Question, ProgramStart };
void askDisk(DiskWork kind, const QString& path, std::function<void()> question);

// The threads asking disks now.
int diskThreads();

} // namespace folders
