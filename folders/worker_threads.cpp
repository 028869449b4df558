#include "folders/worker_threads.h"

#include <QThreadPool>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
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

} // namespace folders
