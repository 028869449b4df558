#include "launching/program_kind.h"

#include "platform/system_interface.h"

#include <fcntl.h>
#include <sys/stat.h>

namespace launching {

namespace {

constexpr qsizetype dosHeaderSize = 0x40;
constexpr qsizetype dosFieldsSize = 28;        // the fields up to e_ovno; e_lfanew lies beyond
constexpr qsizetype peHeaderSize = 4 + 20 + 2; // signature, file header, optional header magic
// How much of a file programKind reads: a Windows header at most this far in is found.
constexpr qsizetype headerReadLimit = 64 * 1024;

quint32 little(const QByteArray& bytes, qsizetype offset, int size)
{
    quint32 value = 0;
    for (int index = size - 1; index >= 0; --index)
        value = value << 8 | quint8(bytes.at(offset + index));
    return value;
}

ProgramKind windowsKind(const QByteArray& header, qsizetype offset)
{
    const QByteArray signature = header.mid(offset, 4);
    if (signature.startsWith("NE"))
        return ProgramKind::Windows16;
    if (signature != QByteArray("PE\0\0", 4))
        return ProgramKind::Dos;
    if (header.size() < offset + peHeaderSize)
        return ProgramKind::Damaged;
    const quint32 machine = little(header, offset + 4, 2);
    const quint32 magic = little(header, offset + 24, 2);
    if (machine == 0x8664 && magic == 0x20b)
        return ProgramKind::Windows64;
    if (machine == 0x14c && magic == 0x10b)
        return ProgramKind::Windows32;
    return ProgramKind::Damaged;
}

} // namespace

ProgramKind programKindOf(const QByteArray& header, qint64 fileSize)
{
    if (!header.startsWith("MZ"))
        return ProgramKind::Native;
    if (header.size() < dosFieldsSize)
        return ProgramKind::Damaged;
    const quint32 pages = little(header, 0x04, 2);
    const qint64 headerBytes = qint64(little(header, 0x08, 2)) * 16;
    if (pages == 0 || headerBytes < dosFieldsSize || headerBytes > fileSize)
        return ProgramKind::Damaged;
    if (header.size() < dosHeaderSize)
        return ProgramKind::Dos; // too short to name a Windows header
    // Windows looks for the new header only where e_lfanew points past the DOS header and
    // inside the file; a DOS program leaves that field to chance.
    const quint32 offset = little(header, 0x3C, 4);
    if (offset < dosHeaderSize || qint64(offset) + 2 > fileSize || offset >= quint32(header.size()))
        return ProgramKind::Dos;
    return windowsKind(header, offset);
}

ProgramKind programKind(const QByteArray& file)
{
    platform::SystemInterface& system = platform::systemInterface();
    const int descriptor = system.open(file.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0);
    if (descriptor < 0)
        return ProgramKind::Native;
    struct stat status;
    QByteArray header;
    if (system.fstat(descriptor, &status) == 0 && S_ISREG(status.st_mode)) {
        header.resize(qsizetype(std::min<qint64>(status.st_size, headerReadLimit)));
        const ssize_t count = system.pread(descriptor, header.data(), std::size_t(header.size()), 0);
        header.resize(count > 0 ? qsizetype(count) : 0);
    }
    system.close(descriptor);
    return programKindOf(header, status.st_size);
}

} // namespace launching
