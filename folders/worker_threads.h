#pragma once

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

} // namespace folders
