#include "platform/profile_file.h"

#include "platform/descriptor.h"
#include "platform/file_lock.h"
#include "platform/file_paths.h"
#include "platform/profile_format.h"
#include "platform/settings_directory.h"
#include "platform/system_interface.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QRandomGenerator>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace platform {
namespace {

// Links followed from a settings file to the file it stands for, at most (as the kernel's
// own limit for a path).
constexpr int maxLinkHops = 40;
// Temporary files are named "." + the file's name + this + six random letters and digits.
constexpr char temporaryInfix[] = ".pvd-";
constexpr int temporarySuffixSize = 6;

SystemInterface& os()
{
    return systemInterface();
}

// The documents taken in the current snapshot, by the file name they were asked for and
// by the path it resolved to, and how deep the snapshots are nested. Outside a snapshot
// nothing of a file is kept.
struct SnapshotState
{
    int depth = 0;
    QHash<QString, std::shared_ptr<const ProfileDocument>> byName;
    QHash<QString, std::shared_ptr<const ProfileDocument>> byPath;
};

SnapshotState& snapshot()
{
    static auto* state = new SnapshotState; // never destroyed: a disk thread may read at exit
    return *state;
}

// One rule for whatever of a settings file another user could hold: the folder it is in,
// each link on the way to it and the file itself must be the user's own. Any of them
// another user's, and the file is taken as no file at all, neither read nor written
// (UnsafeOwnership): he could change what it says, or a write would take it from him.
bool ours(const struct stat& status)
{
    return status.st_uid == os().userId();
}

// Another user must not be able to put a settings file, or a link to one of our files, in
// our place: the folder is ours (a link to it too) and only we may write it, or our own
// group where that is a group of ours alone in the usual way (the user's primary group).
bool safeFolder(const QByteArray& folder)
{
    struct stat link;
    if (os().lstat(folder.constData(), &link) != 0)
        return false;
    if (S_ISLNK(link.st_mode) && !ours(link))
        return false;
    struct stat status;
    if (os().stat(folder.constData(), &status) != 0 || !S_ISDIR(status.st_mode))
        return false;
    if (!ours(status) || (status.st_mode & S_IWOTH) != 0)
        return false;
    return (status.st_mode & S_IWGRP) == 0 || status.st_gid == os().groupId();
}

// The file that the settings file at `path` stands for: itself, or the end of its chain
// of links when every link is ours. Nothing when a link is another user's or the chain
// does not end.
std::optional<QByteArray> realFile(QByteArray path)
{
    for (int hop = 0; hop < maxLinkHops; ++hop) {
        struct stat link;
        if (os().lstat(path.constData(), &link) != 0 || !S_ISLNK(link.st_mode))
            return path; // a missing file is one that a write creates
        if (!ours(link))
            return std::nullopt;
        const QByteArray target = os().readLink(path.constData());
        if (target.isEmpty())
            return std::nullopt;
        path = target.startsWith('/') ? target : parentFolder(path) + '/' + target;
    }
    return std::nullopt;
}

// Opens a settings file to read, refusing what is no settings file: it is opened without
// waiting (a FIFO would block the open), must be ours, a regular file, and is taken only
// when it is at most maxSettingsFileSize. `exists` is false, and the status ok, when there is
// no file.
WriteStatus openSettingsFile(const QByteArray& path, Descriptor* file, struct stat* status, bool* exists)
{
    *exists = false;
    // `path` is the end of its links (realFile): one put in its place meanwhile is refused.
    file->reset(os().open(path.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW, 0));
    if (!file->valid())
        return errno == ENOENT ? WriteStatus::success()
                               : WriteStatus::failed(WriteFailure::Unreadable, systemErrorText(errno));
    *exists = true;
    if (os().fstat(file->get(), status) != 0)
        return WriteStatus::failed(WriteFailure::Unreadable, systemErrorText(errno));
    if (!ours(*status))
        return WriteStatus::failed(WriteFailure::UnsafeOwnership);
    if (!S_ISREG(status->st_mode))
        return WriteStatus::failed(WriteFailure::NotRegularFile);
    if (status->st_size > maxSettingsFileSize)
        return WriteStatus::failed(WriteFailure::FileTooLarge);
    return WriteStatus::success();
}

// Reads the open settings file from `offset` on, as pread does, but never past `size`, the
// size it had when opened: a file cut short meanwhile gives what it still has, one grown
// its first `size` bytes.
qsizetype readSettingsPiece(const Descriptor& file, qsizetype size, qsizetype offset, char* into, qsizetype room)
{
    room = std::min(room, size - offset);
    if (room <= 0)
        return 0;
    ssize_t count;
    do
        count = os().pread(file.get(), into, size_t(room), off_t(offset));
    while (count < 0 && errno == EINTR);
    return count;
}

// Reads a whole settings file into `bytes`, as openSettingsFile takes it, and leaves it open
// at `file`.
WriteStatus readSettingsFile(const QByteArray& path, Descriptor* file, QByteArray* bytes, struct stat* status,
                             bool* exists)
{
    if (const WriteStatus opened = openSettingsFile(path, file, status, exists); !opened.ok() || !*exists)
        return opened;
    // One buffer of the size the file has.
    QByteArray contents(qsizetype(status->st_size), Qt::Uninitialized);
    qsizetype done = 0;
    while (done < contents.size()) {
        const qsizetype count =
            readSettingsPiece(*file, contents.size(), done, contents.data() + done, contents.size() - done);
        if (count < 0)
            return WriteStatus::failed(WriteFailure::Unreadable, systemErrorText(errno));
        if (count == 0)
            break;
        done += count;
    }
    contents.truncate(done);
    *bytes = std::move(contents);
    return WriteStatus::success();
}

// Why the last read refused the settings file, guarded by its mutex: reads may be made on
// more than one thread.
std::mutex refusalMutex;
// Never destroyed, as the snapshot is not.
std::optional<RefusedFile>& lastRefusal = *new std::optional<RefusedFile>;

void noteRefusal(const QString& path, const WriteStatus& cause)
{
    const std::lock_guard<std::mutex> lock(refusalMutex);
    if (cause.ok())
        lastRefusal.reset();
    else
        lastRefusal = RefusedFile{path, cause};
}

// The parsed file at `path` as it is on disk now, or null when there is none or it is
// refused (see openSettingsFile and safeFolder), *refused then saying why.
std::shared_ptr<const ProfileDocument> readDocument(const QString& path, WriteStatus* refused)
{
    const QByteArray encoded = QFile::encodeName(path);
    struct stat link;
    if (os().lstat(encoded.constData(), &link) != 0) {
        // No file, or one that cannot be looked at (a folder on the way we may not search).
        if (errno != ENOENT && errno != ENOTDIR)
            *refused = WriteStatus::failed(WriteFailure::Unreadable, systemErrorText(errno));
        return nullptr;
    }
    if (!safeFolder(parentFolder(encoded))) {
        *refused = WriteStatus::failed(WriteFailure::UnsafeOwnership);
        return nullptr;
    }
    const std::optional<QByteArray> real = realFile(encoded);
    if (!real) {
        *refused = WriteStatus::failed(WriteFailure::UnsafeOwnership);
        return nullptr;
    }
    Descriptor file;
    QByteArray bytes;
    struct stat status;
    bool exists = false;
    if (*refused = readSettingsFile(*real, &file, &bytes, &status, &exists); !refused->ok() || !exists)
        return nullptr;
    return std::make_shared<const ProfileDocument>(std::move(bytes));
}

std::shared_ptr<const ProfileDocument> loadDocument(const QString& path)
{
    WriteStatus refused;
    std::shared_ptr<const ProfileDocument> document = readDocument(path, &refused);
    noteRefusal(path, refused);
    return document;
}

// Guards the snapshot, which a write on one thread clears while another may read.
std::mutex cacheMutex;

std::shared_ptr<const ProfileDocument> documentFor(const QString& fileName)
{
    const std::lock_guard<std::mutex> lock(cacheMutex);
    if (snapshot().depth == 0)
        return loadDocument(resolveSettingsFile(fileName));
    SnapshotState& taken = snapshot();
    if (const auto found = taken.byName.constFind(fileName); found != taken.byName.cend())
        return *found;
    const QString path = resolveSettingsFile(fileName);
    auto found = taken.byPath.constFind(path);
    if (found == taken.byPath.cend())
        found = taken.byPath.insert(path, loadDocument(path));
    taken.byName.insert(fileName, *found);
    return *found;
}

QString cutDefault(const QString& text, qsizetype maxBytes)
{
    return text.left(codePagePrefix(text, maxBytes));
}

// The failure that a failed system call of the write stands for, with the system's text.
WriteStatus systemFailure(int error)
{
    switch (error) {
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
        return WriteStatus::failed(WriteFailure::DiskFull, systemErrorText(error));
    case EROFS:
    case EACCES:
    case EPERM:
        return WriteStatus::failed(WriteFailure::ReadOnly, systemErrorText(error));
    default:
        return WriteStatus::failed(WriteFailure::WriteError, systemErrorText(error));
    }
}

// Creates `folder` and the folders above it that are missing.
bool makeFolder(const QByteArray& folder)
{
    if (const mode_t type = fileType(folder)) {
        errno = ENOTDIR; // told when it is no folder
        return type == S_IFDIR;
    }
    if (errno != ENOENT)
        return false;
    const QByteArray parent = parentFolder(folder);
    if (parent != folder && !makeFolder(parent))
        return false;
    // Private, as the XDG base directories are to be made.
    if (os().mkdir(folder.constData(), 0700) == 0)
        return true;
    return errno == EEXIST && isFolder(folder);
}

bool isTemporaryOf(const QByteArray& name, const QByteArray& file)
{
    const QByteArray prefix = '.' + file + temporaryInfix;
    return name.size() == prefix.size() + temporarySuffixSize && name.startsWith(prefix);
}

// Removes what writers of `file` that died between making their temporary file and the
// rename left in `folder`. Called under the lock, so no living writer's file is among them.
void removeLeftovers(const QByteArray& folder, const QByteArray& file)
{
    for (const QByteArray& name : os().listFolder(folder.constData())) {
        if (!isTemporaryOf(name, file))
            continue;
        const QByteArray path = folder + '/' + name;
        struct stat status;
        if (os().lstat(path.constData(), &status) == 0 && S_ISREG(status.st_mode) && ours(status))
            os().unlink(path.constData());
    }
}

// Makes the renames in `folder` survive a crash of the machine. A file system that has no
// sync of folders (EINVAL, as some FUSE and network ones answer) has nothing more to make
// durable: the rename is as safe there as it will ever be.
WriteStatus syncFolder(const QByteArray& folder)
{
    const Descriptor descriptor(os().open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0));
    if (!descriptor.valid() || (os().fsync(descriptor.get()) != 0 && errno != EINVAL && errno != ENOTSUP))
        return WriteStatus::failed(WriteFailure::WriteError, systemErrorText(errno));
    return WriteStatus::success();
}

// makeFolder, the new folders' names synced too: a file saved in a folder that a power cut
// then takes away is not saved.
bool makeDurableFolder(const QByteArray& folder)
{
    if (const mode_t type = fileType(folder)) {
        errno = ENOTDIR; // told when it is no folder
        return type == S_IFDIR;
    }
    QByteArray missing = folder;
    while (parentFolder(missing) != missing && fileType(parentFolder(missing)) == 0 && errno == ENOENT)
        missing = parentFolder(missing);
    if (!makeFolder(folder))
        return false;
    // Each new folder's name is in the folder above it, from the highest new one down.
    for (QByteArray made = folder;; made = parentFolder(made)) {
        if (!syncFolder(parentFolder(made)).ok())
            return false;
        if (made == missing)
            return true;
    }
}

WriteStatus writeAll(int descriptor, const QByteArray& contents)
{
    qsizetype done = 0;
    while (done < contents.size()) {
        const ssize_t count = os().write(descriptor, contents.constData() + done, size_t(contents.size() - done));
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0)
            return systemFailure(errno);
        if (count == 0)
            return WriteStatus::failed(WriteFailure::WriteError, systemErrorText(EIO));
        done += count;
    }
    return WriteStatus::success();
}

// A name for a new file of `file` in `folder` that no file has yet, as removeLeftovers knows them.
QByteArray temporaryName(const QByteArray& folder, const QByteArray& file)
{
    static constexpr char letters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    QByteArray suffix(temporarySuffixSize, Qt::Uninitialized);
    for (char& letter : suffix)
        letter = letters[QRandomGenerator::global()->bounded(int(sizeof letters - 1))];
    return folder + "/." + file + temporaryInfix + suffix;
}

// Opens the new file of a write in `folder`, with no name (O_TMPFILE) where the file system
// allows it, so that a writer killed before the rename leaves nothing; else under a new
// temporary name, put in *temporary.
WriteStatus openNewFile(const QByteArray& folder, const QByteArray& file, mode_t mode, Descriptor* descriptor,
                        QByteArray* temporary)
{
    // The unnamed file gets its name through its /proc/self/fd link: without /proc (a bare
    // chroot), linkat by descriptor alone needs a privilege, so the file is named from the start.
    if (os().access("/proc/self/fd", X_OK) == 0) {
        descriptor->reset(os().open(folder.constData(), O_TMPFILE | O_WRONLY | O_CLOEXEC, mode));
        if (descriptor->valid())
            return WriteStatus::success();
        // Without O_TMPFILE in the kernel (EISDIR) or the file system (EOPNOTSUPP, EINVAL).
        if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)
            return systemFailure(errno);
    }
    for (int attempt = 0; attempt < 100; ++attempt) {
        *temporary = temporaryName(folder, file);
        descriptor->reset(
            os().open(temporary->constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode));
        if (descriptor->valid())
            return WriteStatus::success();
        if (errno != EEXIST)
            return systemFailure(errno);
    }
    return WriteStatus::failed(WriteFailure::WriteError, systemErrorText(EEXIST));
}

// Gives the unnamed file open at `descriptor` a temporary name in `folder`, put in *temporary.
WriteStatus nameNewFile(const Descriptor& descriptor, const QByteArray& folder, const QByteArray& file,
                        QByteArray* temporary)
{
    const QByteArray link = "/proc/self/fd/" + QByteArray::number(descriptor.get());
    for (int attempt = 0; attempt < 100; ++attempt) {
        *temporary = temporaryName(folder, file);
        if (os().linkAt(AT_FDCWD, link.constData(), AT_FDCWD, temporary->constData(), AT_SYMLINK_FOLLOW) == 0)
            return WriteStatus::success();
        // Without /proc mounted, the descriptor itself names the file, where we may do that.
        if (errno == ENOENT && os().linkAt(descriptor.get(), "", AT_FDCWD, temporary->constData(), AT_EMPTY_PATH) == 0)
            return WriteStatus::success();
        if (errno != EEXIST)
            break;
    }
    const int error = errno;
    temporary->clear();
    return systemFailure(error);
}

// The attribute that holds a file's POSIX access ACL.
constexpr char aclAttribute[] = "system.posix_acl_access";

// An extended attribute of a file: its name and its value.
struct Attribute
{
    QByteArray name;
    QByteArray value;
};

// Fills `into` by a call that copies into a buffer of the size it is given, and that tells
// the size needed when given none (flistxattr, fgetxattr): asks the size, then the bytes,
// again when they grew meanwhile (ERANGE). What the call returns, the size or -1.
template <typename Call>
ssize_t readSized(QByteArray* into, Call call)
{
    for (;;) {
        const ssize_t size = call(nullptr, 0);
        if (size < 0)
            return size;
        into->resize(size);
        const ssize_t copied = call(into->data(), size_t(size));
        if (copied >= 0) {
            into->truncate(copied);
            return copied;
        }
        if (errno != ERANGE)
            return copied;
    }
}

ssize_t readAttribute(int descriptor, const QByteArray& name, QByteArray* value)
{
    return readSized(value, [&](char* buffer, size_t size) {
        return os().getAttribute(descriptor, name.constData(), buffer, size);
    });
}

// The extended attributes of the file open at `descriptor`, its ACL among them; none on a
// file system that has none (EOPNOTSUPP).
WriteStatus readAttributes(int descriptor, QList<Attribute>* attributes)
{
    QByteArray names;
    if (readSized(&names, [&](char* buffer, size_t size) { return os().listAttributes(descriptor, buffer, size); }) < 0)
        return errno == EOPNOTSUPP ? WriteStatus::success()
                                   : WriteStatus::failed(WriteFailure::Unreadable, systemErrorText(errno));
    for (const QByteArray& name : names.split('\0')) {
        if (name.isEmpty())
            continue;
        Attribute attribute{name, {}};
        if (readAttribute(descriptor, name, &attribute.value) < 0) {
            if (errno == ENODATA) // removed meanwhile
                continue;
            return WriteStatus::failed(WriteFailure::Unreadable, systemErrorText(errno), QString::fromUtf8(name));
        }
        attributes->append(std::move(attribute));
    }
    return WriteStatus::success();
}

// Gives the new file open at `descriptor` (its status `made`) what the old one, of status
// `old`, has beside its contents: its owner and group, its extended attributes with its
// ACL, then its mode, failing where one of them cannot be had, as a file system may refuse
// an attribute. In that order: the new file was made with at most its owner's rights; an
// ACL set makes the mode's group bits its mask, and the old file's mode set last keeps that
// mask as it was, as the old group bits are the old mask. It gets nothing the old one did not
// have: an ACL it took from the folder's default ACL goes before its mode would open that
// ACL's entries up.
WriteStatus keepAttributes(int descriptor, const struct stat& old, const struct stat& made,
                           const QList<Attribute>& attributes)
{
    if ((made.st_uid != old.st_uid || made.st_gid != old.st_gid)
        && os().fchown(descriptor, old.st_uid, old.st_gid) != 0)
        return WriteStatus::failed(WriteFailure::OwnerNotKept, systemErrorText(errno));
    bool hasAcl = false;
    for (const Attribute& attribute : attributes) {
        hasAcl = hasAcl || attribute.name == aclAttribute;
        if (os().setAttribute(descriptor, attribute.name.constData(), attribute.value.constData(),
                              size_t(attribute.value.size()), 0)
            == 0)
            continue;
        // One the system gives the new file as it is already (a security label) need not be set.
        const int error = errno;
        QByteArray present;
        if (readAttribute(descriptor, attribute.name, &present) < 0 || present != attribute.value)
            return WriteStatus::failed(WriteFailure::AttributeNotKept, systemErrorText(error),
                                       QString::fromUtf8(attribute.name));
    }
    if (!hasAcl && os().removeAttribute(descriptor, aclAttribute) != 0 && errno != ENODATA && errno != EOPNOTSUPP)
        return WriteStatus::failed(WriteFailure::AttributeNotKept, systemErrorText(errno),
                                   QString::fromLatin1(aclAttribute));
    if (os().fchmod(descriptor, old.st_mode & 07777) != 0) {
        // A file system without modes (vfat) refuses any, and gives the new file the old one's.
        const int error = errno;
        struct stat now;
        if (os().fstat(descriptor, &now) != 0 || (now.st_mode & 07777) != (old.st_mode & 07777))
            return WriteStatus::failed(WriteFailure::OwnerNotKept, systemErrorText(error));
    }
    return WriteStatus::success();
}

// Puts `contents` in place of the file at `target` (no link): written unbuffered to a new
// file beside it, synced, named, renamed over it, and the rename synced. `old` is the status
// of the file replaced, whose owner, group, mode and `attributes` the new one has before it
// has any contents (keepAttributes); null when there was none. *made is the device and inode
// of the new file, once there is one.
WriteStatus replaceFile(const QByteArray& target, const QByteArray& contents, const struct stat* old,
                        const QList<Attribute>& attributes, struct stat* made)
{
    const QByteArray folder = parentFolder(target);
    const QByteArray name = lastComponent(target);
    removeLeftovers(folder, name);
    Descriptor file;
    QByteArray temporary;
    // Never more rights than the old file gave, not even until its mode is set: its owner's.
    const mode_t mode = old != nullptr ? old->st_mode & 0600 : 0666;
    if (const WriteStatus opened = openNewFile(folder, name, mode, &file, &temporary); !opened.ok())
        return opened;
    const bool unnamed = temporary.isEmpty();
    const auto fail = [&](const WriteStatus& status) {
        if (!temporary.isEmpty())
            os().unlink(temporary.constData());
        return status;
    };
    if (os().fstat(file.get(), made) != 0)
        return fail(systemFailure(errno));
    if (old != nullptr) {
        if (const WriteStatus kept = keepAttributes(file.get(), *old, *made, attributes); !kept.ok())
            return fail(kept);
    }
    if (const WriteStatus written = writeAll(file.get(), contents); !written.ok())
        return fail(written);
    if (os().fdatasync(file.get()) != 0)
        return fail(systemFailure(errno));
    if (unnamed) {
        // Named only now, and renamed at once: closing an unnamed file would lose it.
        if (const WriteStatus named = nameNewFile(file, folder, name, &temporary); !named.ok())
            return named;
        if (os().rename(temporary.constData(), target.constData()) != 0)
            return fail(systemFailure(errno));
        temporary.clear();
        if (!file.close())
            return WriteStatus::failed(WriteFailure::WriteError, systemErrorText(errno));
    } else {
        if (!file.close())
            return fail(systemFailure(errno));
        if (os().rename(temporary.constData(), target.constData()) != 0)
            return fail(systemFailure(errno));
    }
    return syncFolder(folder);
}

WriteStatus writeValues(const QString& path, const QList<ProfileValue>& values)
{
    const std::optional<QByteArray> target = realFile(QFile::encodeName(path));
    if (!target)
        return WriteStatus::failed(WriteFailure::UnsafeOwnership);
    Descriptor old;
    QByteArray bytes;
    struct stat status;
    bool exists = false;
    if (const WriteStatus read = readSettingsFile(*target, &old, &bytes, &status, &exists); !read.ok())
        return read;
    // A file without its owner's write bit is read-only even for root, who could
    // otherwise rename a new file over it. One that we may not write is not ours to replace,
    // though the folder lets us.
    if (exists && (status.st_mode & S_IWUSR) == 0)
        return WriteStatus::failed(WriteFailure::ReadOnly);
    if (exists && os().accessAt(AT_FDCWD, target->constData(), W_OK) != 0)
        return WriteStatus::failed(WriteFailure::ReadOnly, systemErrorText(errno));
    // A new file would take this name alone, and the file's other names would keep the old
    // catalogue; written in place instead, a crash part-way would leave those names, which
    // nothing of ours repairs, torn. So it is left as it is.
    if (exists && status.st_nlink > 1)
        return WriteStatus::failed(WriteFailure::HardLinked, QString::number(status.st_nlink - 1));
    QList<Attribute> attributes;
    if (exists) {
        if (const WriteStatus listed = readAttributes(old.get(), &attributes); !listed.ok())
            return listed;
    }
    old.reset(-1);
    const ProfileDocument document = ProfileDocument::forEditing(std::move(bytes), values);
    WriteStatus refused;
    const std::optional<QByteArray> updated = document.withValues(values, &refused);
    if (!updated)
        return refused;
    struct stat made
    {};
    const WriteStatus replaced = replaceFile(*target, *updated, exists ? &status : nullptr, attributes, &made);
    if (replaced.ok() || replaced.failure != WriteFailure::WriteError)
        return replaced;
    // The new file may be in place already when only the sync of its folder failed: put the
    // old one back, so that a failed write leaves what the user had, as far as the disk lets
    // us. Only the file this write made is taken away, not one another program put there since.
    struct stat now;
    if (os().lstat(target->constData(), &now) == 0 && now.st_dev == made.st_dev && now.st_ino == made.st_ino) {
        struct stat again
        {};
        if (exists)
            replaceFile(*target, document.bytes(), &status, attributes, &again);
        else
            os().unlink(target->constData());
    }
    return replaced;
}

} // namespace

ProfileSnapshot::ProfileSnapshot()
{
    const std::lock_guard<std::mutex> lock(cacheMutex);
    ++snapshot().depth;
}

ProfileSnapshot::~ProfileSnapshot()
{
    const std::lock_guard<std::mutex> lock(cacheMutex);
    if (--snapshot().depth == 0) {
        snapshot().byName.clear();
        snapshot().byPath.clear();
    }
}

std::optional<RefusedFile> lastRefusedFile()
{
    const std::lock_guard<std::mutex> lock(refusalMutex);
    return lastRefusal;
}

QString readProfileString(const QString& section, const QString& key, const QString& defaultValue, qsizetype bufferSize,
                          const QString& fileName)
{
    const qsizetype maxBytes = qMax<qsizetype>(bufferSize - 1, 0);
    if (const auto document = documentFor(fileName)) {
        if (std::optional<QString> value = document->value(section, key, maxBytes))
            return *value;
    }
    return cutDefault(defaultValue, maxBytes);
}

WriteStatus writeProfileString(const QString& section, const QString& key, const QString& value,
                               const QString& fileName)
{
    return writeProfileStrings({ProfileValue{section, key, value}}, fileName);
}

WriteStatus writeProfileStrings(const QList<ProfileValue>& values, const QString& fileName)
{
    // One write at a time in this process: an fcntl lock, the FolderLock's fallback, does not
    // keep out another thread of the same process.
    static std::mutex writeMutex;
    const std::lock_guard<std::mutex> serialized(writeMutex);
    const QByteArray encodedFolder = fileName.contains(QLatin1Char('/')) ? parentFolder(QFile::encodeName(fileName))
                                                                         : QFile::encodeName(settingsDirectory());
    const QString folder = QFile::decodeName(encodedFolder);
    if (!makeDurableFolder(encodedFolder))
        return WriteStatus::failed(WriteFailure::FolderNotCreated, systemErrorText(errno));
    if (!safeFolder(encodedFolder))
        return WriteStatus::failed(WriteFailure::UnsafeOwnership);
    const FolderLock lock(folder);
    if (!lock.isLocked())
        return WriteStatus::failed(WriteFailure::LockUnavailable);
    // Resolved and read afresh under the lock: another program may have changed the file.
    const WriteStatus status = writeValues(resolveSettingsFile(fileName), values);
    const std::lock_guard<std::mutex> cleared(cacheMutex);
    snapshot().byName.clear();
    snapshot().byPath.clear();
    return status;
}

} // namespace platform
