#pragma once

#include "platform/system_interface.h"

#include <QObject>
#include <QPointer>
#include <QThreadPool>

#include <chrono>
#include <utility>

namespace platform {

// Runs jobs one after another, in the order given, on one thread of its own (a pool of at
// most one thread, made when a job comes and gone after half a minute without one), for
// calls that may wait on a disk, a lock or another process without bound: never on the
// window's thread, and never on Qt's global pool, whose threads other work needs.
class SerialWorker final
{
public:
    // Results come back on the thread that makes the worker.
    explicit SerialWorker(const QString& name);
    // Waits until every job given has run.
    ~SerialWorker();
    Q_DISABLE_COPY_MOVE(SerialWorker)

    // For the end of the process, on the thread that makes the workers: every worker drops
    // the jobs not yet begun, which never begin, and the jobs under way get at most `bound`
    // (in all) to end. Returns whether they all did; the process then ends without waiting
    // for any that did not (a write cut short leaves the old file, as a writer killed at
    // that step does). No job is to be given afterwards.
    static bool endAll(std::chrono::milliseconds bound);

    // Runs `job` on the worker's thread once the jobs given before it have run, then
    // `done` with its result on the worker's own thread of results, unless `context` is gone
    // by then. The job must touch nothing that the other threads change meanwhile: it takes
    // copies of what it needs.
    template <typename Job, typename Done>
    void run(QObject* context, Job job, Done done)
    {
        m_pool.start(
            [this, guard = QPointer<QObject>(context), job = std::move(job), done = std::move(done)]() mutable {
                auto result = job();
                QMetaObject::invokeMethod(
                    &m_results,
                    [guard = std::move(guard), done = std::move(done), result = std::move(result)]() mutable {
                        if (guard)
                            done(std::move(result));
                    },
                    Qt::QueuedConnection);
            });
    }

private:
    QThreadPool m_pool;
    QObject m_results; // lives on the thread that made the worker: results are delivered there
};

} // namespace platform
