#include "folders/drives.h"

#include "folders/directory_reader.h"
#include "folders/disk_answer.h"
#include "folders/name_table.h"
#include "platform/file_paths.h"
#include "platform/mount_table.h"
#include "platform/system_interface.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QSet>

#include <algorithm>

namespace folders {
namespace {

// File systems that hold no files of the user's, or only ones kept in memory.
const QSet<QByteArray>& pseudoFileSystems()
{
    static const QSet<QByteArray> types = {
        "autofs",     "binfmt_misc", "bpf",      "cgroup",   "cgroup2", "configfs",        "debugfs",
        "devfs",      "devpts",      "devtmpfs", "efivarfs", "fusectl", "hugetlbfs",       "mqueue",
        "nfsd",       "nsfs",        "proc",     "pstore",   "ramfs",   "rootfs",          "rpc_pipefs",
        "securityfs", "selinuxfs",   "sysfs",    "tmpfs",    "tracefs", "fuse.gvfsd-fuse", "fuse.portal",
        "fuse.lxcfs",
    };
    return types;
}

// Volumes reached over a network: a server that does not answer would hold a status call up.
bool isNetworkFileSystem(const QByteArray& type)
{
    static const QSet<QByteArray> types = {"nfs", "nfs4", "cifs",      "smb3", "smbfs",     "ncpfs",
                                           "afs", "ceph", "glusterfs", "9p",   "fuse.sshfs"};
    return types.contains(type) || type.startsWith("fuse.sshfs");
}

bool isUnder(const QString& path, const QString& folder)
{
    return path == folder || path.startsWith(folder + QLatin1Char('/'));
}

// Where the system keeps its own mounts rather than the user's volumes.
bool isSystemMountPoint(const QString& mountPoint)
{
    static const QStringList systemFolders = {
        QStringLiteral("/proc"),    QStringLiteral("/sys"),      QStringLiteral("/dev"),  QStringLiteral("/run"),
        QStringLiteral("/var/run"), QStringLiteral("/var/lock"), QStringLiteral("/snap"),
    };
    if (isUnder(mountPoint, QStringLiteral("/run/media")))
        return false;
    return std::any_of(systemFolders.begin(), systemFolders.end(),
                       [&](const QString& folder) { return isUnder(mountPoint, folder); });
}

// The question about mount points that the window stopped waiting for, until its answer is
// learnt. Only touched on the window's thread.
DiskAnswer<QList<bool>>& mountPointsOut()
{
    static DiskAnswer<QList<bool>> out;
    return out;
}

// Which of `mounts` (local volumes) have a folder as their mount point, rather than a file
// bound into place. Asked on a thread of its own, the window not waiting for it, and kept while the program runs: a
// mount is a folder or a file from when it is made until it goes. A mount point not answered yet counts as a folder
// meanwhile (picking it finds it unreadable), MountPointNotices::answered() telling when the answer comes, well inside
// a frame where the volume is there (bench_mount_points); while one question is out no other is asked, so that a volume
// that never answers holds up one thread.
QList<bool> mountPointsAreFolders(const QList<platform::Mount>& mounts, bool* settled)
{
    // Only touched on the window's thread.
    static QHash<QByteArray, bool> known; // by device, mount point and type
    DiskAnswer<QList<bool>>& out = mountPointsOut();
    static QList<QByteArray> outKeys;
    const auto keyOf = [](const platform::Mount& mount) {
        return mount.device + '\0' + mount.mountPoint + '\0' + mount.type;
    };
    const auto learn = [](const QList<QByteArray>& keys, const QList<bool>& folders) {
        for (qsizetype i = 0; i < keys.size(); ++i)
            known.insert(keys[i], folders[i]);
    };
    if (out.isValid() && out.isAnswered()) {
        learn(outKeys, out.value());
        out = {};
        outKeys.clear();
    }
    QList<QByteArray> keys;
    QList<QByteArray> paths;
    for (const platform::Mount& mount : mounts) {
        const QByteArray key = keyOf(mount);
        if (!known.contains(key) && !keys.contains(key)) {
            keys << key;
            paths << mount.mountPoint;
        }
    }
    if (!keys.isEmpty() && !out.isValid()) {
        out = DiskAnswer<QList<bool>>::ask(QFile::decodeName(paths.join('\n')), [paths] {
            QList<bool> folders;
            for (const QByteArray& path : paths)
                folders << platform::isFolder(path);
            return folders;
        });
        outKeys = keys;
        // Learnt at the next call, which those told make.
        out.whenAnswered(&MountPointNotices::instance(),
                         [](const QList<bool>&) { Q_EMIT MountPointNotices::instance().answered(); });
    }
    QList<bool> folders;
    *settled = true;
    for (const platform::Mount& mount : mounts) {
        const auto answer = known.constFind(keyOf(mount));
        *settled = *settled && answer != known.constEnd();
        folders << (answer == known.constEnd() || *answer);
    }
    return folders;
}

// `settled`: false while some mount point's answer is still out, so that the drives may change
// once it comes.
QStringList drivesAmong(const QList<platform::Mount>& mounts, bool* settled)
{
    const QString root = QStringLiteral("/");
    QList<platform::Mount> local; // mount points still to be told folders or not
    QStringList localDrives;
    QStringList drives;
    for (const platform::Mount& mount : mounts) {
        const QString mountPoint = QDir::cleanPath(QFile::decodeName(mount.mountPoint));
        if (!mountPoint.startsWith(root) || mountPoint == root || drives.contains(mountPoint)
            || localDrives.contains(mountPoint))
            continue;
        if (pseudoFileSystems().contains(mount.type) || isSystemMountPoint(mountPoint))
            continue;
        if (isNetworkFileSystem(mount.type)) {
            drives << mountPoint;
        } else {
            local << platform::Mount{mount.device, QFile::encodeName(mountPoint), mount.type};
            localDrives << mountPoint;
        }
    }
    const QList<bool> folders = mountPointsAreFolders(local, settled);
    for (qsizetype i = 0; i < local.size(); ++i) {
        if (folders[i])
            drives << localDrives[i];
    }
    drives = sortedWithoutCase(drives); // in the order the directory lists show folders
    drives.prepend(root);
    return drives;
}

} // namespace

QStringList drivesInMountTable(const QByteArray& table)
{
    // The lists read the table each time a path is set: the drives of the table read last are
    // kept, for making them anew takes longer than reading a small folder. Only touched on the
    // window's thread.
    static QByteArray lastTable;
    static QStringList lastDrives;
    static bool lastSettled = false;
    if (lastSettled && table == lastTable)
        return lastDrives;
    lastDrives = drivesAmong(platform::parseMountTable(table), &lastSettled);
    lastTable = table;
    return lastDrives;
}

QStringList mountedDrives()
{
    return drivesInMountTable(platform::systemInterface().mountTable());
}

MountPointNotices& MountPointNotices::instance()
{
    static auto* notices = new MountPointNotices; // outlives every list that listens to it
    return *notices;
}

bool MountPointNotices::waiting() const
{
    return mountPointsOut().isValid();
}

QString driveHolding(const QString& path, const QStringList& drives)
{
    QString holding = QStringLiteral("/");
    for (const QString& drive : drives) {
        if (drive.size() > holding.size() && isUnder(path, drive))
            holding = drive;
    }
    return holding;
}

// A volume that never answers holds up one thread of the program, however often it is picked.
std::optional<DiskAnswer<bool>> askRootReadable(const QString& drive)
{
    static QHash<QString, DiskAnswer<bool>> asked; // only touched on the window's thread
    const auto last = asked.constFind(drive);
    if (last != asked.constEnd() && !last->isAnswered())
        return std::nullopt;
    // Asked anew once answered: the medium may have changed.
    const DiskAnswer<bool> answer = DiskAnswer<bool>::ask(drive, [drive] { return isReadableDirectory(drive); });
    asked.insert(drive, answer);
    return answer;
}

WineDriveAnswers::~WineDriveAnswers()
{
    m_links.drop();
    for (Drive& drive : m_drives)
        drive.out.drop();
}

void WineDriveAnswers::ask(const QByteArray& prefix)
{
    if (isAsking())
        return;
    m_links = DiskAnswer<std::vector<platform::WineDrive>>::ask(QFile::decodeName(prefix),
                                                                [prefix] { return platform::wineDriveLinks(prefix); });
    m_links.whenAnswered(this, [this](const std::vector<platform::WineDrive>& links) {
        m_links = {};
        askEach(links);
    });
}

bool WineDriveAnswers::isAsking() const
{
    return m_links.isValid()
        || std::any_of(m_drives.cbegin(), m_drives.cend(), [](const Drive& drive) { return drive.out.isValid(); });
}

std::vector<platform::WineDrive> WineDriveAnswers::known() const
{
    std::vector<platform::WineDrive> drives;
    for (const Drive& drive : m_drives) {
        if (drive.leadsToFolder)
            drives.push_back(drive.link);
    }
    return drives;
}

void WineDriveAnswers::askEach(const std::vector<platform::WineDrive>& links)
{
    std::vector<Drive> drives;
    for (const platform::WineDrive& link : links) {
        // A letter shown before stays shown until its answer comes, with the folder its link
        // leads to now, so that a drive chosen stays chosen meanwhile.
        const auto before = std::find_if(m_drives.cbegin(), m_drives.cend(),
                                         [&link](const Drive& drive) { return drive.link.name == link.name; });
        drives.push_back({link, before != m_drives.cend() && before->leadsToFolder, {}});
    }
    m_drives = std::move(drives);
    for (size_t i = 0; i < m_drives.size(); ++i) {
        const QByteArray folder = m_drives[i].link.folder;
        m_drives[i].out =
            DiskAnswer<bool>::ask(QFile::decodeName(folder), [folder] { return platform::isFolder(folder); });
        m_drives[i].out.whenAnswered(this, [this, i](const bool& leadsToFolder) {
            m_drives[i].leadsToFolder = leadsToFolder;
            m_drives[i].out = {};
            Q_EMIT answered(!isAsking());
        });
    }
    Q_EMIT answered(!isAsking());
}

} // namespace folders
