/*
 * Walks a folder by reading raw directory records into one buffer and stepping an offset through
 * them. next() picks the current record, calling fill() when the buffer is used up, and the name
 * and kind methods then work on that record, so they need a next() that returned true. The free
 * functions below decide execute permission and probe folders.
 */
#include "folders/directory_reader.h"

#include "platform/file_paths.h"
#include "platform/system_interface.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace folders {
namespace {

// Neither a folder nor a regular file: devices, sockets, links that lead nowhere.
constexpr unsigned char otherType = 0xFF;

bool isDotOrDotDot(const char* name)
{
    return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

} // namespace

// The open uses m_system and m_directory, so both must stay declared before m_descriptor in the
// class.
DirectoryReader::DirectoryReader(const QString& directory)
    : m_system(platform::systemInterface()), m_directory(QFile::encodeName(directory)),
      m_descriptor(m_system.openFolder(m_directory.constData()))
{
    m_failed = m_descriptor < 0;
}

DirectoryReader::~DirectoryReader()
{
    if (m_descriptor >= 0)
        m_system.close(m_descriptor);
}

bool DirectoryReader::fill()
{
    // Allocated at the first read only: 32768 / 8 = 4096 elements, left uninitialised because the
    // read overwrites them.
    if (m_buffer == nullptr)
        m_buffer = std::make_unique_for_overwrite<std::uint64_t[]>(bufferSize / sizeof(std::uint64_t));
    ssize_t size;
    do
        size = m_system.readFolder(m_descriptor, m_buffer.get(), bufferSize);
    while (size < 0 && errno == EINTR);
    if (size <= 0) {
        // Size 0 is the plain end of the folder; only a negative size marks the reader as failed,
        // and that mark stays.
        m_failed = m_failed || size < 0;
        m_filled = 0;
        return false;
    }
    m_filled = size_t(size);
    m_offset = 0;
    return true;
}

bool DirectoryReader::next()
{
    if (m_descriptor < 0 || m_failed)
        return false;
    do {
        if (m_offset >= m_filled && !fill())
            return false;
        // The entry points into the buffer, so the next fill() overwrites it: copy a name that
        // must outlive the following next().
        m_entry = reinterpret_cast<const struct dirent64*>(reinterpret_cast<const char*>(m_buffer.get()) + m_offset);
        m_offset += m_entry->d_reclen;
    } while (isDotOrDotDot(m_entry->d_name));
    m_typeKnown = false;
    return true;
}

QString DirectoryReader::name() const
{
    return QFile::decodeName(m_entry->d_name);
}

unsigned char DirectoryReader::type()
{
    if (m_typeKnown)
        return m_type;
    m_type = m_entry->d_type;
    // Only these two types cost a status call, and its answer is kept until next() moves on.
    if (m_type == DT_LNK || m_type == DT_UNKNOWN) {
        struct stat status;
        if (m_system.statAt(m_descriptor, m_entry->d_name, &status) != 0)
            m_type = otherType;
        else if (S_ISDIR(status.st_mode))
            m_type = DT_DIR;
        else if (S_ISREG(status.st_mode))
            m_type = DT_REG;
        else
            m_type = otherType;
    }
    m_typeKnown = true;
    return m_type;
}

bool DirectoryReader::isLink()
{
    if (m_entry->d_type == DT_LNK)
        return true;
    if (m_entry->d_type != DT_UNKNOWN)
        return false;
    struct stat status;
    const QByteArray path = m_directory + '/' + m_entry->d_name;
    return m_system.lstat(path.constData(), &status) == 0 && S_ISLNK(status.st_mode);
}

QByteArray DirectoryReader::linkTarget() const
{
    const QByteArray target = m_system.readLink((m_directory + '/' + m_entry->d_name).constData());
    // A relative target is joined to the folder: in /a, the target b/c gives /a/b/c.
    if (target.isEmpty() || target.startsWith('/'))
        return target;
    return m_directory + '/' + target;
}

bool DirectoryReader::isDirectory()
{
    return type() == DT_DIR;
}

bool DirectoryReader::isRegularFile()
{
    return type() == DT_REG;
}

bool DirectoryReader::isExecutableFile()
{
    if (type() != DT_REG)
        return false;
    // The listing gives the kind but not the mode: one status call, and an access check
    // only where the mode cannot tell.
    struct stat status;
    // The regular-file check is repeated because the name may have come to mean something else
    // since its type was read.
    return m_system.statAt(m_descriptor, m_entry->d_name, &status) == 0 && S_ISREG(status.st_mode)
        && isExecutable(status, m_descriptor, m_entry->d_name);
}

bool isExecutable(const struct stat& status, int directory, const char* name)
{
    constexpr mode_t anyExecuteBit = S_IXUSR | S_IXGRP | S_IXOTH;
    if ((status.st_mode & anyExecuteBit) == 0)
        return false; // not even root, and no access control entry grants more than the mask
    platform::SystemInterface& system = platform::systemInterface();
    const uid_t user = system.userId();
    if (user == 0)
        return true; // root may execute a file with any execute bit
    // With mode 0655 the owner is refused here, although group and others may execute.
    if (status.st_uid == user)
        return (status.st_mode & S_IXUSR) != 0; // the owner's bits apply, whatever the groups
    // Groups and access control lists decide. AT_EACCESS: asked with the effective ids,
    // which are the ones that start programs.
    return system.accessAt(directory, name, X_OK) == 0;
}

bool isReadableDirectory(const QString& directory)
{
    DirectoryReader reader(directory);
    // The result is ignored because an empty folder also gives false; only failed() tells the two
    // apart.
    reader.next();
    return !reader.failed();
}

DiskAnswer<QString> askExistingFolder(const QString& path)
{
    return DiskAnswer<QString>::ask(path, [path] {
        QByteArray folder = QFile::encodeName(path);
        // With only /a present, /a/b/c goes to /a/b and then /a; the test for "/" ends the climb.
        while (folder != "/" && !platform::isFolder(folder))
            folder = platform::parentFolder(folder);
        return QFile::decodeName(folder);
    });
}

} // namespace folders
