#pragma once

#include "folders/worker_threads.h"

#include <QMetaObject>
#include <QObject>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>

namespace folders {

// How long a list gives a disk to answer whether a drive's root can be read before it takes
// the drive as unreadable for now: far longer than any volume that is there takes. The window
// does not wait meanwhile.
constexpr std::chrono::milliseconds diskAnswerBound{200};

// How long the window's thread itself waits for a disk to answer a question that decides what
// a list shows next (which folder of a path exists): well
// inside a frame (16 ms), and far longer than a look-up on a volume that is there takes. An
// answer that comes later is put to use when it comes.
constexpr std::chrono::milliseconds windowWaitBound{10};

// A question put to the disk (status calls, opening a folder) about one path, asked on a disk
// thread (worker_threads.h: askDisk) so that a volume that never answers holds up that
// thread and nothing else. The thread keeps nothing but the answer alive once the question
// returns, however late. Copies share the one answer. Used from one thread at a time: the one
// that asked, or one it hands the answer to (a folder read hands its links' answers to the
// window's thread).
template <typename T>
class DiskAnswer final
{
public:
    DiskAnswer() = default;

    // Asks `question`, which is about `path`, on a disk thread (on the lane of `kind`).
    static DiskAnswer ask(const QString& path, std::function<T()> question, DiskWork kind = DiskWork::Question)
    {
        DiskAnswer answer;
        answer.m_state = std::make_shared<State>();
        askDisk(kind, path, [state = answer.m_state, question = std::move(question)] { state->answer(question()); });
        return answer;
    }

    // The same question, asked by whoever calls the returned function: once, on a thread that
    // may wait on the disk anyway, such as a worker about to read the folder the question is
    // about. Until it is called the answer stays out; if it never is, it never comes.
    static std::pair<DiskAnswer, std::function<void()>> deferred(std::function<T()> question)
    {
        DiskAnswer answer;
        answer.m_state = std::make_shared<State>();
        return {answer, [state = answer.m_state, question = std::move(question)] { state->answer(question()); }};
    }

    // False for a default-constructed answer, which no question stands behind.
    bool isValid() const { return m_state != nullptr; }

    // Waits at most `bound` for the answer; true when it is there.
    bool waitFor(std::chrono::milliseconds bound) const
    {
        std::unique_lock<std::mutex> lock(m_state->mutex);
        return m_state->arrived.wait_for(lock, bound, [this] { return m_state->answered; });
    }
    bool isAnswered() const { return waitFor(std::chrono::milliseconds(0)); }

    // The answer, once isAnswered().
    T value() const
    {
        const std::lock_guard<std::mutex> lock(m_state->mutex);
        return m_state->value;
    }

    // Has `then` called with the answer on the thread of `receiver` (the asking thread), by a
    // queued call, once it is there; never inside this call, even when it is there already.
    // Replaces what an earlier call asked for. drop() takes it back.
    void whenAnswered(QObject* receiver, std::function<void(const T&)> then)
    {
        const std::lock_guard<std::mutex> lock(m_state->mutex);
        m_state->receiver = receiver;
        m_state->then = std::move(then);
        if (m_state->answered)
            m_state->deliver();
    }

    // From here on, nothing whenAnswered asked for is called, not even a call queued already:
    // the answer is no longer wanted. Called before the receiver goes, it keeps the call from
    // reaching a deleted object (a call queued goes with the receiver's posted events).
    void drop()
    {
        if (m_state == nullptr)
            return;
        const std::lock_guard<std::mutex> lock(m_state->mutex);
        m_state->receiver = nullptr;
        m_state->then = nullptr;
    }

private:
    struct State : std::enable_shared_from_this<State>
    {
        void answer(T result)
        {
            const std::lock_guard<std::mutex> lock(mutex);
            value = std::move(result);
            answered = true;
            arrived.notify_all();
            if (receiver != nullptr)
                deliver();
        }
        // With the mutex held, so that drop() cannot pass in between. The queued call takes
        // `then` only when it runs, so that a drop() before then still takes it back.
        void deliver()
        {
            QMetaObject::invokeMethod(
                receiver, [state = this->shared_from_this()] { state->callBack(); }, Qt::QueuedConnection);
            receiver = nullptr;
        }
        void callBack()
        {
            std::unique_lock<std::mutex> lock(mutex);
            const std::function<void(const T&)> call = std::exchange(then, nullptr);
            const T result = value;
            lock.unlock();
            if (call)
                call(result);
        }

        std::mutex mutex;
        std::condition_variable arrived;
        bool answered = false;
        T value{};
        QObject* receiver = nullptr;
        std::function<void(const T&)> then;
    };

    std::shared_ptr<State> m_state;
};

} // namespace folders
