#pragma once

namespace platform {

// A file descriptor with one owner, closed through the system interface when the owner goes:
// one handed between threads is never lost on the way, as when its receiver is gone.
class Descriptor final
{
public:
    explicit Descriptor(int descriptor = -1) : m_descriptor(descriptor) {}
    ~Descriptor();
    Descriptor(Descriptor&& other) noexcept;
    Descriptor& operator=(Descriptor&& other) noexcept;
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;

    int get() const { return m_descriptor; }
    bool valid() const { return m_descriptor >= 0; }
    void reset(int descriptor = -1);
    // Closes now and tells whether the close reported an error (as NFS does for a write).
    bool close();

private:
    int m_descriptor;
};

// A pipe through the system interface, both ends closed on exec and as their holders go;
// false, with errno set, when the system could make none.
bool openPipe(Descriptor& readEnd, Descriptor& writeEnd);

} // namespace platform
