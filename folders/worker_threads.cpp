#include "folders/worker_threads.h"

#include "platform/mount_table.h"
#include "platform/system_interface.h"

#include <QFile>
#include <QHash>
#include <QThreadPool>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace folders {

struct PoolWork::State
{
    std::mutex mutex;
    std::condition_variable ended;
    bool done = false;
    std::unique_ptr<QRunnable> runnable;
};

PoolWork::PoolWork(std::function<void()> work) : m_state(std::make_unique<State>())
{
    m_state->runnable.reset(QRunnable::create([state = m_state.get(), work = std::move(work)] {
        work();
        const std::lock_guard<std::mutex> lock(state->mutex);
        state->done = true;
        state->ended.notify_all();
    }));
    m_state->runnable->setAutoDelete(false);
    QThreadPool::globalInstance()->start(m_state->runnable.get());
}

PoolWork::~PoolWork()
{
    wait();
}

void PoolWork::wait()
{
    // Work still queued is taken back and done here: the pool's threads may all be busy
    // waiting for work of their own.
    if (QThreadPool::globalInstance()->tryTake(m_state->runnable.get()))
        m_state->runnable->run();
    std::unique_lock<std::mutex> lock(m_state->mutex);
    m_state->ended.wait(lock, [this] { return m_state->done; });
}

void forEachInParallel(size_t count, const std::function<void(size_t)>& work)
{
    // Each thread takes the next index until none is left; this thread takes part too, so
    // that the call ends even when the pool's threads are all busy.
    std::atomic<size_t> next{0};
    const auto take = [&] {
        for (size_t index = next++; index < count; index = next++)
            work(index);
    };
    const size_t threads = std::min(count, size_t(std::max(1, QThreadPool::globalInstance()->maxThreadCount())));
    std::vector<std::unique_ptr<PoolWork>> started;
    for (size_t i = 1; i < threads; ++i)
        started.push_back(std::make_unique<PoolWork>(take));
    take();
    // The helpers are waited for as `started` goes: they hold references to this frame.
}

namespace {

struct Volume
{
    int threads = 0;
    std::deque<QByteArray> waiting; // lanes past the limit, in the order asked
};

struct DiskQuestions
{
    std::mutex mutex;
    // By lane (kind and path), the questions not yet taken up; a lane is here while a thread
    // is on it or it waits for one.
    QHash<QByteArray, std::deque<std::function<void()>>> byLane;
    QHash<QByteArray, Volume> volumes; // by mount point, those with threads or lanes waiting
    // Volumes with lanes waiting and no thread, for the system could make none: the next
    // thread that comes free takes them up, and each later question tries to make one anew.
    std::deque<QByteArray> stranded;
    QByteArray table; // the mount table last read, and its mount points
    QList<QByteArray> mountPoints;
};

DiskQuestions& diskQuestions()
{
    static DiskQuestions* questions = new DiskQuestions; // never destroyed: detached threads use it
    return *questions;
}

// The mount point of the volume holding `path`. With the mutex held.
QByteArray volumeOf(DiskQuestions& questions, const QByteArray& path)
{
    const QByteArray table = platform::systemInterface().mountTable();
    if (table != questions.table) {
        questions.table = table;
        questions.mountPoints.clear();
        for (const platform::Mount& mount : platform::parseMountTable(table))
            questions.mountPoints << mount.mountPoint;
    }
    return volumeHolding(questions.mountPoints, path);
}

void answerQuestions(QByteArray lane, QByteArray volumeName);

// Starts a thread on `lane` of `volumeName`, whose count of threads counts it already; false
// when the system could make none.
bool startThread(const QByteArray& lane, const QByteArray& volumeName)
{
    try {
        std::thread(answerQuestions, lane, volumeName).detach();
        return true;
    } catch (const std::system_error&) {
        return false;
    }
}

// Takes the first waiting lane of a stranded volume into `lane` and `volumeName`, counting the
// thread there; false when no volume is stranded. With the mutex held.
bool takeStranded(DiskQuestions& questions, QByteArray* lane, QByteArray* volumeName)
{
    while (!questions.stranded.empty()) {
        const QByteArray name = questions.stranded.front();
        questions.stranded.pop_front();
        Volume& volume = questions.volumes[name];
        if (volume.threads > 0 || volume.waiting.empty())
            continue; // a thread of its own has it by now
        ++volume.threads;
        *lane = volume.waiting.front();
        volume.waiting.pop_front();
        *volumeName = name;
        return true;
    }
    return false;
}

// Tries once more to make threads for the stranded volumes. With the mutex held.
void restartStranded(DiskQuestions& questions)
{
    QByteArray lane;
    QByteArray volumeName;
    while (takeStranded(questions, &lane, &volumeName)) {
        if (!startThread(lane, volumeName)) {
            Volume& volume = questions.volumes[volumeName];
            --volume.threads;
            volume.waiting.push_front(lane);
            questions.stranded.push_front(volumeName);
            return;
        }
    }
}

// Answers the questions of `lane`, then those of lanes of its volume waiting for a thread,
// then those of a stranded volume, then ends.
void answerQuestions(QByteArray lane, QByteArray volumeName)
{
    DiskQuestions& questions = diskQuestions();
    std::unique_lock<std::mutex> lock(questions.mutex);
    for (;;) {
        auto queued = questions.byLane.find(lane);
        if (queued->empty()) {
            questions.byLane.erase(queued);
            Volume& volume = questions.volumes[volumeName];
            if (!volume.waiting.empty()) {
                lane = volume.waiting.front();
                volume.waiting.pop_front();
                continue;
            }
            if (--volume.threads == 0)
                questions.volumes.remove(volumeName);
            if (!takeStranded(questions, &lane, &volumeName))
                return;
            continue;
        }
        std::function<void()> question = std::move(queued->front());
        queued->pop_front();
        lock.unlock();
        question();
        question = nullptr; // what it holds goes without the mutex held
        lock.lock();
    }
}

} // namespace

void askDisk(DiskWork kind, const QString& path, std::function<void()> question)
{
    const QByteArray encoded = QFile::encodeName(path);
    const char kindMark = kind == DiskWork::ReadFolder ? 'r' : kind == DiskWork::Question ? 'q' : 's';
    const QByteArray lane = kindMark + encoded;
    DiskQuestions& questions = diskQuestions();
    const std::lock_guard<std::mutex> lock(questions.mutex);
    restartStranded(questions);
    const auto queued = questions.byLane.find(lane);
    if (queued != questions.byLane.end()) {
        queued->push_back(std::move(question));
        return;
    }
    questions.byLane[lane].push_back(std::move(question));
    const QByteArray volumeName = volumeOf(questions, encoded);
    Volume& volume = questions.volumes[volumeName];
    if (volume.threads >= volumeThreadLimit) {
        volume.waiting.push_back(lane);
        return;
    }
    ++volume.threads;
    if (startThread(lane, volumeName))
        return;
    // Never answered here, on the caller's thread, which may be the window's: the lane waits
    // for a thread of its volume, or for the next that the system lets the program make.
    --volume.threads;
    volume.waiting.push_back(lane);
    if (volume.threads == 0)
        questions.stranded.push_back(volumeName);
}

QByteArray volumeHolding(const QList<QByteArray>& mountPoints, const QByteArray& path)
{
    QByteArray holding = "/";
    for (const QByteArray& mountPoint : mountPoints) {
        if (mountPoint.size() > holding.size() && path.startsWith(mountPoint)
            && (path.size() == mountPoint.size() || path[mountPoint.size()] == '/'))
            holding = mountPoint;
    }
    return holding;
}

QList<QByteArray> mountPointsNow()
{
    QList<QByteArray> mountPoints;
    for (const platform::Mount& mount : platform::parseMountTable(platform::systemInterface().mountTable()))
        mountPoints << mount.mountPoint;
    return mountPoints;
}

int diskThreads()
{
    DiskQuestions& questions = diskQuestions();
    const std::lock_guard<std::mutex> lock(questions.mutex);
    int threads = 0;
    for (const Volume& volume : std::as_const(questions.volumes))
        threads += volume.threads;
    return threads;
}

} // namespace folders
