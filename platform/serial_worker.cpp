/*
 * Keeps a list of the living workers, so that endAll can empty their queues and then wait for
 * their running jobs under one deadline.
 */
#include "platform/serial_worker.h"

#include <QDeadlineTimer>
#include <QList>

#include <algorithm>

namespace platform {
namespace {

// The workers alive, all made on one thread.
QList<SerialWorker*>& workers()
{
    static QList<SerialWorker*> alive;
    return alive;
}

} // namespace

SerialWorker::SerialWorker(const QString& name)
{
    m_pool.setObjectName(name);
    m_pool.setMaxThreadCount(1);
    workers().append(this);
}

SerialWorker::~SerialWorker()
{
    workers().removeOne(this);
    m_pool.waitForDone();
}

bool SerialWorker::endAll(std::chrono::milliseconds bound)
{
    // All queues are emptied before the first wait, so no worker begins another job while a
    // different one is waited for.
    for (SerialWorker* worker : std::as_const(workers()))
        worker->m_pool.clear();
    const QDeadlineTimer deadline(bound);
    return std::all_of(workers().cbegin(), workers().cend(), [&deadline](SerialWorker* worker) {
        // Clamped because waitForDone takes a negative time as no limit.
        return worker->m_pool.waitForDone(int(std::max<qint64>(0, deadline.remainingTime())));
    });
}

} // namespace platform
