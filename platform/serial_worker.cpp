/*
 * Limits the pool to a single thread, and drains it before the members are destroyed.
 */
#include "platform/serial_worker.h"

namespace platform {

SerialWorker::SerialWorker(const QString& name)
{
    m_pool.setObjectName(name);
    m_pool.setMaxThreadCount(1);
}

SerialWorker::~SerialWorker()
{
    m_pool.waitForDone();
}

} // namespace platform
