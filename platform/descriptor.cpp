/*
 * Closes each held descriptor through the system interface; a move leaves -1 behind, which reset()
 * takes as nothing to close.
 */
#include "platform/descriptor.h"

#include "platform/system_interface.h"

#include <fcntl.h>

#include <utility>

namespace platform {

Descriptor::~Descriptor()
{
    reset();
}

Descriptor::Descriptor(Descriptor&& other) noexcept : m_descriptor(std::exchange(other.m_descriptor, -1)) {}

Descriptor& Descriptor::operator=(Descriptor&& other) noexcept
{
    if (this != &other)
        reset(std::exchange(other.m_descriptor, -1));
    return *this;
}

void Descriptor::reset(int descriptor)
{
    // 0 is a valid descriptor, so only negative values count as empty.
    if (m_descriptor >= 0)
        systemInterface().close(m_descriptor);
    m_descriptor = descriptor;
}

bool Descriptor::close()
{
    // Emptied first, so the destructor does not close the same number again, even when this close
    // reports an error.
    const int descriptor = std::exchange(m_descriptor, -1);
    return systemInterface().close(descriptor) == 0;
}

bool openPipe(Descriptor& readEnd, Descriptor& writeEnd)
{
    int ends[2];
    if (systemInterface().pipe(ends, O_CLOEXEC) != 0)
        return false;
    // Reached only once the pipe exists: on failure both arguments keep what they held.
    readEnd.reset(ends[0]);
    writeEnd.reset(ends[1]);
    return true;
}

} // namespace platform
