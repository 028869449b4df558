#include "platform/wine_drives.h"

#include "platform/file_paths.h"
#include "platform/system_interface.h"

#include <QDir>
#include <QFile>
#include <QList>

#include <algorithm>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>

namespace platform {

namespace {

bool isName(const QByteArray& name, const char* text)
{
    return name == text;
}

bool isName(const QString& name, const char* text)
{
    return name == QLatin1String(text);
}

// Adds `components` to `names` as Windows takes the components of a path it is given:
// no empty or "." component, and ".." takes back the one before, by name, never above
// the first.
template <typename Text>
void appendComponents(QList<Text>& names, const QList<Text>& components)
{
    for (const Text& name : components) {
        if (name.isEmpty() || isName(name, "."))
            continue;
        if (isName(name, "..")) {
            if (!names.isEmpty())
                names.removeLast();
            continue;
        }
        names << name;
    }
}

// `path` from the root folder, relative to the current directory, with no "." or ".."
// component, no doubled slash and no slash at the end; ".." is taken back by name, as
// Windows does with the path it is given.
QByteArray absoluteClean(const QByteArray& path)
{
    QByteArray whole = path;
    if (!path.startsWith('/'))
        whole = systemInterface().currentFolder() + '/' + path;
    QList<QByteArray> names;
    appendComponents(names, whole.split('/'));
    return '/' + names.join('/');
}

// Where the drive link `name` ("c:") of the prefix leads, or nothing when it has none.
QByteArray driveTarget(const QByteArray& prefix, const QByteArray& name)
{
    const QByteArray devices = prefix + "/dosdevices";
    if (!isFolder(devices)) {
        // Wine makes these two links when it first sets up a prefix.
        if (name == "c:")
            return prefix + "/drive_c";
        if (name == "z:")
            return QByteArray("/");
        return {};
    }
    const QByteArray link = devices + '/' + name;
    const QByteArray target = systemInterface().readLink(link.constData());
    if (target.isEmpty())
        return isFolder(link) ? link : QByteArray(); // a folder standing in for a link
    if (target.startsWith('/'))
        return target;
    return absoluteClean(devices + '/' + target);
}

// The name in `folder` that stands for the Windows component `component`: the same bytes
// when there is such a name, else the first name that differs only in letter case.
QByteArray matchingName(const QByteArray& folder, const QString& component)
{
    const QByteArray exact = QFile::encodeName(component);
    if (fileType(folder + '/' + exact, LastLink::Itself) != 0)
        return exact;
    std::vector<QByteArray> matches;
    for (const QByteArray& name : systemInterface().listFolder(folder.constData())) {
        if (QFile::decodeName(name).compare(component, Qt::CaseInsensitive) == 0)
            matches.push_back(name);
    }
    if (matches.empty())
        return {};
    return *std::min_element(matches.begin(), matches.end());
}

QByteArray joined(const QByteArray& folder, const QByteArray& name)
{
    return folder.endsWith('/') ? folder + name : folder + '/' + name;
}

} // namespace

QByteArray winePrefix()
{
    const QByteArray prefix = qgetenv("WINEPREFIX");
    if (!prefix.isEmpty())
        return prefix;
    return homeFolder() + "/.wine";
}

bool isWindowsPath(const QString& path)
{
    if (path.startsWith(QLatin1String("\\\\")))
        return true;
    const bool drive =
        path.size() >= 2 && path.at(1) == QLatin1Char(':') && path.at(0).isLetter() && path.at(0).unicode() < 128;
    return drive && (path.size() == 2 || path.at(2) == QLatin1Char('\\') || path.at(2) == QLatin1Char('/'));
}

LinuxPath linuxPathOf(const QString& windowsPath, const QByteArray& prefix)
{
    LinuxPath result;
    if (!isWindowsPath(windowsPath))
        return result;
    QStringList components = QString(windowsPath).replace(QLatin1Char('/'), QLatin1Char('\\')).split(QLatin1Char('\\'));
    QByteArray root;
    if (windowsPath.startsWith(QLatin1String("\\\\"))) {
        // "\\server\share\rest": the share is reached through dosdevices/unc/server/share.
        components.erase(components.begin(), components.begin() + 2);
        if (components.size() < 2 || components.at(0).isEmpty() || components.at(1).isEmpty())
            return result;
        QByteArray share = prefix + "/dosdevices/unc";
        for (int level = 0; level < 2 && !share.isEmpty(); ++level) {
            const QByteArray name = isFolder(share) ? matchingName(share, components.at(level)) : QByteArray();
            share = name.isEmpty() ? QByteArray() : share + '/' + name;
        }
        if (share.isEmpty() || !isFolder(share))
            return result;
        components.erase(components.begin(), components.begin() + 2);
        root = share;
    } else {
        root = driveTarget(prefix, QFile::encodeName(components.takeFirst().toLower()));
        if (root.isEmpty())
            return result;
    }

    // Windows drops "." and takes ".." back one component before it looks at any folder.
    QStringList names;
    appendComponents(names, components);

    result.path = root;
    result.outcome = isFolder(root) ? LinuxPath::Found : LinuxPath::FolderMissing;
    for (qsizetype index = 0; index < names.size(); ++index) {
        QByteArray name;
        if (result.outcome == LinuxPath::Found) {
            if (isFolder(result.path))
                name = matchingName(result.path, names.at(index));
            if (name.isEmpty()) {
                const bool last = index == names.size() - 1;
                result.outcome = last && isFolder(result.path) ? LinuxPath::FileMissing : LinuxPath::FolderMissing;
            }
        }
        result.path = joined(result.path, name.isEmpty() ? QFile::encodeName(names.at(index)) : name);
    }
    return result;
}

QByteArray windowsPathOf(const QByteArray& path, const QByteArray& prefix)
{
    if (!path.startsWith('/')) {
        // As Wine does: the current directory in Windows form, then the relative path,
        // its "." and ".." taken there, never above the drive.
        const QByteArray current = systemInterface().currentFolder();
        const QByteArray folder = windowsPathOf(current.isEmpty() ? QByteArray("/") : current, prefix);
        const qsizetype rootLength = folder.startsWith("\\\\?\\unix") ? 8 : 2;
        QList<QByteArray> names = folder.mid(rootLength).split('\\');
        names.removeAll(QByteArray());
        appendComponents(names, path.split('/'));
        return folder.left(rootLength) + '\\' + names.join('\\');
    }
    const QByteArray unixPath = absoluteClean(path);

    struct Drive
    {
        char letter;
        dev_t device;
        ino_t inode;
    };
    std::vector<Drive> drives;
    for (char letter = 'a'; letter <= 'z'; ++letter) {
        const QByteArray target = driveTarget(prefix, QByteArray(1, letter) + ':');
        struct stat status;
        if (!target.isEmpty() && systemInterface().stat(target.constData(), &status) == 0 && S_ISDIR(status.st_mode))
            drives.push_back({char(letter - 'a' + 'A'), status.st_dev, status.st_ino});
    }

    // From the path itself up to the root folder: the first folder that is a drive's root.
    QByteArray folder = unixPath;
    while (true) {
        struct stat status;
        if (systemInterface().stat(folder.constData(), &status) == 0 && S_ISDIR(status.st_mode)) {
            for (const Drive& drive : drives) {
                if (drive.device == status.st_dev && drive.inode == status.st_ino) {
                    QByteArray rest = unixPath.mid(folder == "/" ? 0 : folder.size());
                    rest.replace('/', '\\');
                    if (rest.isEmpty())
                        rest = "\\";
                    return QByteArray(1, drive.letter) + ':' + rest;
                }
            }
        }
        if (folder == "/")
            break;
        folder = parentFolder(folder);
    }
    QByteArray rest = unixPath;
    rest.replace('/', '\\');
    return "\\\\?\\unix" + rest;
}

std::vector<WineDrive> wineDriveLinks(const QByteArray& prefix)
{
    std::vector<WineDrive> drives;
    if (!prefix.startsWith('/'))
        return drives;
    for (char letter = 'a'; letter <= 'z'; ++letter) {
        const QByteArray target = driveTarget(prefix, QByteArray(1, letter) + ':');
        if (target.isEmpty())
            continue;
        const QByteArray folder = absoluteClean(target);
        if (folder != "/")
            drives.push_back({QString(QLatin1Char(char(letter - 'a' + 'A'))) + QLatin1Char(':'), folder});
    }
    return drives;
}

std::vector<WineDrive> wineDrives(const QByteArray& prefix)
{
    std::vector<WineDrive> drives = wineDriveLinks(prefix);
    drives.erase(
        std::remove_if(drives.begin(), drives.end(), [](const WineDrive& drive) { return !isFolder(drive.folder); }),
        drives.end());
    return drives;
}

QString windowsFormInDrives(const QString& path, const std::vector<WineDrive>& drives)
{
    const QByteArray bytes = QFile::encodeName(path);
    const WineDrive* holding = nullptr;
    for (const WineDrive& drive : drives) {
        const bool inside =
            bytes == drive.folder || (bytes.startsWith(drive.folder) && bytes.at(drive.folder.size()) == '/');
        if (inside && (holding == nullptr || drive.folder.size() > holding->folder.size()))
            holding = &drive;
    }
    if (holding == nullptr)
        return {};
    QString rest = QFile::decodeName(bytes.mid(holding->folder.size()));
    rest.replace(QLatin1Char('/'), QLatin1Char('\\'));
    return holding->name + (rest.startsWith(QLatin1Char('\\')) ? rest : QLatin1Char('\\') + rest);
}

} // namespace platform
