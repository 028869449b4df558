#include "launching/viewer_launch.h"

#include "launching/dos_box.h"
#include "launching/start_result.h"
#include "platform/file_paths.h"
#include "platform/system_interface.h"
#include "platform/wine_drives.h"

#include <QFile>

#include <sys/stat.h>
#include <unistd.h>

namespace launching {

using platform::isWindowsPath;
using platform::LinuxPath;
using platform::linuxPathOf;
using platform::systemInterface;
using platform::windowsPathOf;

namespace {

// The file that starting `program` would run first: itself when it names a folder part,
// else the first file of that name in a PATH folder (for a bare name, nothing when none).
QByteArray fileToRun(const QByteArray& program)
{
    for (const QByteArray& file : platform::programFiles(program)) {
        if (!platform::isSearched(program) || platform::fileType(file) == S_IFREG)
            return file;
    }
    return {};
}

// `file` named from the current folder, which the viewer's own folder replaces before exec.
QByteArray fromCurrentFolder(const QByteArray& file)
{
    return file.startsWith('/') ? file : systemInterface().currentFolder() + '/' + file;
}

ViewerLaunch refusal(int result, const QString& detail = {})
{
    ViewerLaunch launch;
    launch.refused = true;
    launch.result = result;
    launch.detail = detail;
    return launch;
}

// The data file's Windows form for a Windows viewer.
QByteArray windowsDataFile(const QString& dataFile, const QByteArray& prefix)
{
    if (dataFile.isEmpty())
        return {};
    return isWindowsPath(dataFile) ? QFile::encodeName(dataFile) : windowsPathOf(QFile::encodeName(dataFile), prefix);
}

// The Japanese locale for Wine: the C library's, else PVD's own through LOCPATH.
void addJapaneseLocale(ViewerLaunch& launch)
{
    if (systemInterface().hasLocale(windowsViewerLocale)) {
        launch.environment.push_back(QByteArray("LC_ALL=") + windowsViewerLocale);
        return;
    }
    const QByteArray own = japaneseLocaleFolder();
    if (own.isEmpty()) {
        launch.notice = QStringLiteral("日本語のロケール（ja_JP.UTF-8）がありません。\n"
                                       "日本語のファイル名は「???」になります。\n"
                                       "sudo localedef -i ja_JP -c -f UTF-8 ja_JP.UTF-8");
        return;
    }
    launch.environment.push_back("LOCPATH=" + own);
    launch.environment.push_back(QByteArray("LC_ALL=") + windowsViewerLocale);
}

// The launch of the Windows program `file` through Wine.
ViewerLaunch windowsLaunch(const QByteArray& named, ProgramKind kind, const QString& viewer, const QString& dataFile,
                           const QByteArray& prefix, int showMode)
{
    ViewerLaunch launch;
    launch.kind = kind;
    launch.prefix = prefix;
    launch.program = wineProgram();
    if (launch.program.isEmpty())
        return refusal(startNeedsWine);
    launch.loaders = wineLoaders(launch.program);
    const bool thirtyTwoBit = kind != ProgramKind::Windows64;
    if (thirtyTwoBit && launch.loaders.loader32.isEmpty())
        return refusal(startNeeds32BitWine);
    const QByteArray file = fromCurrentFolder(named);
    launch.folder = platform::parentFolder(file);
    const QByteArray data = windowsDataFile(dataFile, prefix);
    // The 32-bit starter wherever Wine has a 32-bit loader of its own: Debian's `wine` is that
    // loader, which starts a 32-bit program itself but re-executes the 64-bit loader for a
    // 64-bit one, so the 32-bit starter comes up in 0.11 s where the 64-bit one takes 0.17.
    const bool separate32 = !launch.loaders.loader32.isEmpty() && launch.loaders.loader32 != launch.loaders.loader64;
    QByteArray starter = wineStarter(thirtyTwoBit || separate32);
    if (starter.isEmpty())
        starter = wineStarter();
    if (starter.isEmpty()) {
        launch.arguments.push_back(file);
        if (!data.isEmpty())
            launch.arguments.push_back(data);
    } else {
        const QByteArray application = windowsPathOf(file, prefix);
        QByteArray name = isWindowsPath(viewer) ? QFile::encodeName(viewer) : application;
        if (name.contains(' '))
            name = '"' + name + '"';
        launch.arguments = {starter, application, name + ' ' + data, QByteArray::number(showMode)};
        launch.reportsResult = true;
    }
    addJapaneseLocale(launch);
    return launch;
}

// The launch of the DOS program `file` in DOSBox, with the prefix's drives under their
// letters (none where the prefix is not usable: the viewer's folder is a drive then).
ViewerLaunch dosLaunch(const QByteArray& file, const QString& dataFile, const QByteArray& prefix)
{
    const QString dosBox = findDosBox();
    if (dosBox.isEmpty())
        return refusal(startNeedsDosBox);
    DriveFolders drives;
    for (const platform::WineDrive& drive : platform::wineDrives(prefix))
        drives.emplace(drive.name.at(0).toLatin1(), drive.folder);
    const DosBoxRun run = dosBoxRun(fromCurrentFolder(file), dataFile, drives);
    if (!run.refusal.isEmpty())
        return refusal(startDosCannotName, run.refusal);
    ViewerLaunch launch;
    launch.kind = ProgramKind::Dos;
    launch.program = QFile::encodeName(dosBox);
    launch.arguments = run.arguments;
    return launch;
}

} // namespace

ViewerLaunch viewerLaunch(const QString& viewer, const QString& dataFile, int showMode)
{
    if (viewer.contains(QChar(0)) || dataFile.contains(QChar(0)))
        return refusal(startOtherFailure);
    const QByteArray prefix = platform::winePrefix();
    const bool prefixUsable = prefix.startsWith('/');
    QByteArray program = QFile::encodeName(viewer);
    if (isWindowsPath(viewer)) {
        if (!prefixUsable)
            return refusal(startRelativeWinePrefix);
        const LinuxPath resolved = linuxPathOf(viewer, prefix);
        if (resolved.outcome == LinuxPath::NoDrive || resolved.outcome == LinuxPath::FolderMissing)
            return refusal(startPathNotFound);
        if (resolved.outcome == LinuxPath::FileMissing)
            return refusal(startFileNotFound);
        program = resolved.path;
    }
    if (program.isEmpty())
        return refusal(startFileNotFound);

    const QByteArray file = fileToRun(program);
    const ProgramKind kind = file.isEmpty() ? ProgramKind::Native : programKind(file);
    if (kind == ProgramKind::Damaged)
        return refusal(startOutOfMemory);
    if (kind == ProgramKind::Dos)
        return dosLaunch(file, dataFile, prefix);
    if (isWindowsKind(kind)) {
        if (!prefixUsable)
            return refusal(startRelativeWinePrefix);
        return windowsLaunch(file, kind, viewer, dataFile, prefix, showMode);
    }

    ViewerLaunch launch;
    launch.program = program;
    if (isWindowsPath(dataFile)) {
        if (!prefixUsable)
            return refusal(startRelativeWinePrefix);
        const LinuxPath resolved = linuxPathOf(dataFile, prefix);
        launch.arguments.push_back(resolved.outcome == LinuxPath::NoDrive ? QFile::encodeName(dataFile)
                                                                          : resolved.path);
    } else if (!dataFile.isEmpty()) {
        launch.arguments.push_back(QFile::encodeName(dataFile));
    }
    return launch;
}

} // namespace launching
