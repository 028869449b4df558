#include "platform/profile_file.h"

#include "platform/file_lock.h"
#include "platform/profile_format.h"
#include "platform/settings_directory.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSaveFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <optional>

namespace platform {
namespace {

// What stat() tells of a file or folder; equal signatures mean unchanged contents.
struct Signature
{
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified{};
    timespec changed{};

    bool operator==(const Signature& other) const
    {
        return device == other.device && inode == other.inode && size == other.size
            && modified.tv_sec == other.modified.tv_sec && modified.tv_nsec == other.modified.tv_nsec
            && changed.tv_sec == other.changed.tv_sec && changed.tv_nsec == other.changed.tv_nsec;
    }
};

std::optional<Signature> signatureOf(const QString& path)
{
    struct stat status;
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        return std::nullopt;
    return Signature{status.st_dev, status.st_ino, status.st_size, status.st_mtim, status.st_ctim};
}

struct CachedName
{
    std::optional<Signature> folder;
    QString path;
};

struct CachedDocument
{
    Signature file;
    std::shared_ptr<const ProfileDocument> document;
};

// The program reads its whole catalogue, value by value, at start-up: without these
// caches every value would cost a folder listing and a parse of the whole file.
QHash<QString, CachedName>& nameCache()
{
    static QHash<QString, CachedName> cache;
    return cache;
}

QHash<QString, CachedDocument>& documentCache()
{
    static QHash<QString, CachedDocument> cache;
    return cache;
}

// The documents taken in the current snapshot, by the file name they were asked for,
// and how deep the snapshots are nested.
struct SnapshotState
{
    int depth = 0;
    QHash<QString, std::shared_ptr<const ProfileDocument>> documents;
};

SnapshotState& snapshot()
{
    static SnapshotState state;
    return state;
}

QString cachedPath(const QString& fileName)
{
    if (fileName.contains(QLatin1Char('/')))
        return fileName;
    const QString directory = settingsDirectory();
    const QString cacheKey = directory + QLatin1Char('/') + fileName.toCaseFolded();
    const std::optional<Signature> folder = signatureOf(directory);
    CachedName& entry = nameCache()[cacheKey];
    if (entry.path.isEmpty() || !folder || !entry.folder || !(*entry.folder == *folder)) {
        entry.path = resolveSettingsFile(fileName);
        entry.folder = folder;
    }
    return entry.path;
}

// The parsed file at `path` as it is on disk now, or null when there is none.
std::shared_ptr<const ProfileDocument> currentDocument(const QString& path)
{
    const std::optional<Signature> file = signatureOf(path);
    if (!file) {
        documentCache().remove(path);
        return nullptr;
    }
    const auto found = documentCache().constFind(path);
    if (found != documentCache().cend() && found->file == *file)
        return found->document;
    QFile input(path);
    if (!input.open(QIODevice::ReadOnly)) {
        documentCache().remove(path);
        return nullptr;
    }
    auto document = std::make_shared<const ProfileDocument>(input.readAll());
    documentCache().insert(path, CachedDocument{*file, document});
    return document;
}

std::shared_ptr<const ProfileDocument> documentFor(const QString& fileName)
{
    if (snapshot().depth == 0)
        return currentDocument(cachedPath(fileName));
    const auto found = snapshot().documents.constFind(fileName);
    if (found != snapshot().documents.cend())
        return *found;
    auto document = currentDocument(cachedPath(fileName));
    snapshot().documents.insert(fileName, document);
    return document;
}

QString cutDefault(const QString& text, qsizetype maxBytes)
{
    return text.left(codePagePrefix(text, maxBytes));
}

// Makes a rename in `folder` survive a crash of the machine.
void syncFolder(const QString& folder)
{
    const int descriptor = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor >= 0) {
        ::fsync(descriptor);
        ::close(descriptor);
    }
}

bool replaceFile(const QString& path, const QByteArray& contents)
{
    QSaveFile output(path);
    output.setDirectWriteFallback(false);
    if (!output.open(QIODevice::WriteOnly))
        return false;
    if (output.write(contents) != contents.size()) {
        output.cancelWriting();
        return false;
    }
    if (!output.commit())
        return false;
    syncFolder(QFileInfo(path).absolutePath());
    return true;
}

} // namespace

ProfileSnapshot::ProfileSnapshot()
{
    ++snapshot().depth;
}

ProfileSnapshot::~ProfileSnapshot()
{
    if (--snapshot().depth == 0)
        snapshot().documents.clear();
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
    const QString folder =
        fileName.contains(QLatin1Char('/')) ? QFileInfo(fileName).absolutePath() : settingsDirectory();
    if (!QDir().mkpath(folder))
        return WriteStatus::failed(WriteFailure::FolderNotCreated);
    const FolderLock lock(folder);
    // Resolved and read afresh under the lock: another program may have changed the file.
    const QString path = resolveSettingsFile(fileName);
    QFile current(path);
    QByteArray bytes;
    if (current.exists()) {
        // A file without its owner's write bit is read-only even for root, who could
        // otherwise rename a new file over it.
        const QFileDevice::Permissions permissions = current.permissions();
        if (!permissions.testFlag(QFileDevice::WriteOwner) || !permissions.testFlag(QFileDevice::WriteUser))
            return WriteStatus::failed(WriteFailure::ReadOnly);
        if (!current.open(QIODevice::ReadOnly))
            return WriteStatus::failed(WriteFailure::Unreadable);
        bytes = current.readAll();
        if (current.error() != QFileDevice::NoError)
            return WriteStatus::failed(WriteFailure::Unreadable);
        current.close();
    }
    WriteStatus refused;
    const std::optional<QByteArray> updated =
        ProfileDocument(std::move(bytes)).withValue(section, key, value, &refused);
    if (!updated)
        return refused;
    const bool written = replaceFile(path, *updated);
    documentCache().remove(path);
    nameCache().clear();
    snapshot().documents.clear();
    return written ? WriteStatus::success() : WriteStatus::failed(WriteFailure::WriteError);
}

} // namespace platform
