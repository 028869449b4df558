#include "launching/dos_box.h"

#include <QFile>
#include <QList>
#include <QStandardPaths>

#include <cstring>
#include <optional>

namespace launching {

namespace {

// DOS's limits: a path of 79 characters and its terminating zero, a current folder of 64
// after the drive.
constexpr qsizetype longestPath = 79;
constexpr qsizetype longestFolder = 64;

// The letter DOSBox keeps for its own drive of MOUNT and its other programs.
constexpr char dosBoxOwnDrive = 'Z';

bool isDosNameCharacter(QChar c)
{
    if (c.unicode() >= 0x80)
        return false;
    const char ascii = c.toLatin1();
    return (ascii >= 'A' && ascii <= 'Z') || (ascii >= 'a' && ascii <= 'z') || (ascii >= '0' && ascii <= '9')
        || (ascii != 0 && std::strchr("!#$%&'()-@^_`{}~", ascii) != nullptr);
}

bool isDeviceName(const QString& base)
{
    static const QStringList devices = {QStringLiteral("CON"), QStringLiteral("PRN"), QStringLiteral("AUX"),
                                        QStringLiteral("NUL"), QStringLiteral("CLOCK$")};
    const QString upper = base.toUpper();
    if (devices.contains(upper))
        return true;
    return upper.size() == 4 && (upper.startsWith(QLatin1String("COM")) || upper.startsWith(QLatin1String("LPT")))
        && upper.at(3) >= QLatin1Char('1') && upper.at(3) <= QLatin1Char('9');
}

// Why `component` cannot be one name of a DOS path, or nothing when it can: a base name of
// one to eight characters, then optionally a dot and an extension of one to three.
std::optional<QString> componentFault(const QString& component)
{
    for (QChar c : component)
        if (c != QLatin1Char('.') && !isDosNameCharacter(c))
            return QStringLiteral("DOSの名前に使えない文字があります。");
    const qsizetype dot = component.indexOf(QLatin1Char('.'));
    const QString base = component.left(dot);
    const QString extension = dot < 0 ? QString() : component.mid(dot + 1);
    if (base.isEmpty() || base.size() > 8 || extension.size() > 3 || extension.contains(QLatin1Char('.'))
        || (dot >= 0 && extension.isEmpty()))
        return QStringLiteral("DOSの名前(8.3形式)ではありません。");
    if (isDeviceName(base))
        return QStringLiteral("DOSの装置の名前です。");
    return std::nullopt;
}

// Why the components of a path cannot be those of a DOS path, or nothing when they can;
// "." and ".." are taken where `dotsAllowed`.
std::optional<QString> componentsFault(const QStringList& components, bool dotsAllowed)
{
    for (const QString& component : components) {
        if (dotsAllowed && (component == QLatin1String(".") || component == QLatin1String("..")))
            continue;
        if (const auto fault = componentFault(component))
            return fault;
    }
    return std::nullopt;
}

// The components of the DOS path `path` (without its drive), separated by backslashes or
// slashes, after a leading one for the drive's root.
QStringList dosComponents(const QString& path)
{
    QString rest = path;
    rest.replace(QLatin1Char('/'), QLatin1Char('\\'));
    if (rest.startsWith(QLatin1Char('\\')))
        rest.remove(0, 1);
    if (rest.isEmpty())
        return {};
    return rest.split(QLatin1Char('\\'));
}

bool isDriveLetter(QChar c)
{
    return (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) || (c >= QLatin1Char('a') && c <= QLatin1Char('z'));
}

bool hasDrive(const QString& path)
{
    return path.size() >= 2 && isDriveLetter(path.at(0)) && path.at(1) == QLatin1Char(':');
}

// `text` for one of DOSBox's start commands, which it reads as the lines of a batch file,
// where a '%' begins a variable.
QByteArray escapedForShell(const QByteArray& text)
{
    QByteArray escaped = text;
    return escaped.replace('%', "%%");
}

// The components of the absolute Linux path `path`, without empty and "." ones and with
// each ".." taking back the one before; nothing when `path` is not absolute.
std::optional<QList<QByteArray>> linuxComponents(const QByteArray& path)
{
    if (!path.startsWith('/'))
        return std::nullopt;
    QList<QByteArray> components;
    for (const QByteArray& component : path.split('/')) {
        if (component.isEmpty() || component == ".")
            continue;
        if (component == "..") {
            if (!components.isEmpty())
                components.removeLast();
            continue;
        }
        components << component;
    }
    return components;
}

QByteArray joinedLinux(const QList<QByteArray>& components)
{
    return '/' + components.join('/');
}

// Whether DOSBox's mount command can be given the clean absolute folder `folder` in quotes.
bool mountable(const QByteArray& folder)
{
    for (char c : folder)
        if (c == '"' || c == '\\' || static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            return false;
    return true;
}

// The drives DOSBox mounts, their letters in upper case and their folders clean.
DriveFolders mountedDrives(const DriveFolders& drives)
{
    DriveFolders mounted;
    for (const auto& [letter, folder] : drives) {
        const char upper = QChar::fromLatin1(letter).toUpper().toLatin1();
        const auto components = linuxComponents(folder);
        if (upper < 'A' || upper >= dosBoxOwnDrive || !components || mounted.contains(upper))
            continue;
        const QByteArray clean = joinedLinux(*components);
        if (mountable(clean))
            mounted[upper] = clean;
    }
    return mounted;
}

// A path on one of the mounted drives: its letter and its Linux components from there.
struct DrivePath
{
    char drive = 0;
    QStringList components;
};

// The drive path of the Linux path with the clean components `path` on the deepest of
// `drives` that holds it (the first letter of several with the same folder).
std::optional<DrivePath> drivePathOf(const QList<QByteArray>& path, const DriveFolders& drives)
{
    std::optional<DrivePath> found;
    qsizetype deepest = -1;
    for (const auto& [letter, folder] : drives) {
        const QList<QByteArray> driveComponents = *linuxComponents(folder);
        if (driveComponents.size() <= deepest || driveComponents.size() > path.size()
            || path.mid(0, driveComponents.size()) != driveComponents)
            continue;
        deepest = driveComponents.size();
        found = DrivePath{letter, {}};
        for (const QByteArray& component : path.mid(driveComponents.size()))
            found->components << QFile::decodeName(component);
    }
    return found;
}

QString dosText(const DrivePath& path)
{
    return QLatin1Char(path.drive) + QStringLiteral(":\\") + path.components.join(QLatin1Char('\\'));
}

QString message(const QString& file, const QString& reason)
{
    return file + QLatin1Char('\n') + reason;
}

QString outsideDrives()
{
    return QStringLiteral("DOSBoxで使えるドライブにありません。");
}

QString tooLong()
{
    return QStringLiteral("DOSには長すぎるパスです。");
}

// The data file's text on DOS's command line, or why it cannot be given.
struct DataPath
{
    QString refusal;
    QByteArray dos;
};

// The data file on the prefix's drives `prefixDrives` or, given as a Linux path, on every
// drive `mounted`.
DataPath dataPathFor(const QString& dataFile, const DriveFolders& prefixDrives, const DriveFolders& mounted)
{
    QString dos = dataFile;
    QStringList components;
    if (dataFile.startsWith(QLatin1Char('/'))) {
        const auto path = drivePathOf(*linuxComponents(QFile::encodeName(dataFile)), mounted);
        if (!path)
            return {message(dataFile, outsideDrives()), {}};
        dos = dosText(*path);
        components = path->components;
    } else if (hasDrive(dataFile)) {
        if (!prefixDrives.contains(dataFile.at(0).toUpper().toLatin1()))
            return {message(dataFile, outsideDrives()), {}};
        components = dosComponents(dataFile.mid(2));
    } else if (dataFile.startsWith(QLatin1String("\\\\")) || dataFile.startsWith(QLatin1String("//"))) {
        return {message(dataFile, outsideDrives()), {}};
    } else {
        components = dosComponents(dataFile);
    }
    if (const auto fault = componentsFault(components, true))
        return {message(dataFile, *fault), {}};
    if (dos.size() > longestPath)
        return {message(dataFile, tooLong()), {}};
    return {{}, dos.toLatin1()};
}

// The viewer's path on a mounted drive; a viewer on none of them has its folder mounted
// under the last letter before Z: that no drive has. Nothing when even that fails.
std::optional<DrivePath> viewerDrivePath(const QList<QByteArray>& viewer, DriveFolders& mounted)
{
    if (const auto path = drivePathOf(viewer, mounted))
        return path;
    const QByteArray folder = joinedLinux(viewer.mid(0, viewer.size() - 1));
    if (!mountable(folder))
        return std::nullopt;
    for (char letter = dosBoxOwnDrive - 1; letter >= 'A'; --letter) {
        if (!mounted.contains(letter)) {
            mounted[letter] = folder;
            return DrivePath{letter, {QFile::decodeName(viewer.last())}};
        }
    }
    return std::nullopt;
}

// The viewer's folder on its drive, from the root: "\DOLVU".
QString folderOf(const DrivePath& viewer)
{
    return QLatin1Char('\\') + viewer.components.mid(0, viewer.components.size() - 1).join(QLatin1Char('\\'));
}

// Why DOS cannot run the viewer at `viewer`, or nothing when it can.
std::optional<QString> viewerFault(const DrivePath& viewer)
{
    if (const auto fault = componentsFault(viewer.components, false))
        return fault;
    if (dosText(viewer).size() > longestPath || folderOf(viewer).size() > longestFolder)
        return tooLong();
    const QString extension = viewer.components.last().section(QLatin1Char('.'), 1).toUpper();
    if (extension != QLatin1String("EXE") && extension != QLatin1String("COM"))
        return QStringLiteral("DOSのプログラムの名前は.EXEか.COMで終わります。");
    return std::nullopt;
}

} // namespace

DosBoxRun dosBoxRun(const QByteArray& viewer, const QString& dataFile, const DriveFolders& drives)
{
    const QString viewerName = QFile::decodeName(viewer);
    const DriveFolders prefixDrives = mountedDrives(drives);
    DriveFolders mounted = prefixDrives;
    const auto viewerComponents = linuxComponents(viewer);
    const auto viewerPath =
        viewerComponents && !viewerComponents->isEmpty() ? viewerDrivePath(*viewerComponents, mounted) : std::nullopt;
    if (!viewerPath || viewerPath->components.isEmpty())
        return {message(viewerName, outsideDrives()), {}, {}};
    if (const auto fault = viewerFault(*viewerPath))
        return {message(viewerName, *fault), {}, {}};
    const DataPath data = dataPathFor(dataFile, prefixDrives, mounted);
    if (!data.refusal.isEmpty())
        return {data.refusal, {}, {}};

    DosBoxRun run;
    run.commandLine = dosText(*viewerPath).toLatin1() + ' ' + data.dos;
    run.arguments = {"-conf", "/dev/null"};
    for (const auto& [letter, folder] : mounted)
        run.arguments.insert(run.arguments.end(),
                             {"-c", "mount " + QByteArray(1, letter) + " \"" + escapedForShell(folder) + '"'});
    run.arguments.insert(run.arguments.end(), {"-c", QByteArray(1, viewerPath->drive) + ':', "-c",
                                               "cd " + escapedForShell(folderOf(*viewerPath).toLatin1()), "-c",
                                               escapedForShell(run.commandLine), "-c", "exit"});
    return run;
}

QString findDosBox()
{
    return QStandardPaths::findExecutable(QString::fromLatin1(dosBoxProgram));
}

} // namespace launching
