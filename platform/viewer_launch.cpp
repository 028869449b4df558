#include "platform/viewer_launch.h"

#include "platform/file_paths.h"
#include "platform/program_start.h"
#include "platform/system_interface.h"
#include "platform/wine_prefix.h"

#include <QFile>

#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

// The file that starting `program` would run first: itself when it names a folder part,
// else the first file of that name in a PATH folder (for a bare name, nothing when none).
QByteArray fileToRun(const QByteArray& program)
{
    for (const QByteArray& file : programFiles(program)) {
        if (!isSearched(program) || fileType(file) == S_IFREG)
            return file;
    }
    return {};
}

// The program wine as a PATH search finds it: an executable file of that name in a PATH
// folder. Nothing when there is none.
QByteArray wineProgram()
{
    for (const QByteArray& file : programFiles("wine")) {
        if (fileType(file) == S_IFREG && systemInterface().access(file.constData(), X_OK) == 0)
            return file;
    }
    return {};
}

ViewerLaunch refusal(int result)
{
    ViewerLaunch launch;
    launch.refused = true;
    launch.result = result;
    return launch;
}

// The data file's Windows form for a Windows viewer.
QByteArray windowsDataFile(const QString& dataFile, const QByteArray& prefix)
{
    if (dataFile.isEmpty())
        return {};
    return isWindowsPath(dataFile) ? QFile::encodeName(dataFile) : windowsPathOf(QFile::encodeName(dataFile), prefix);
}

} // namespace

ViewerLaunch viewerLaunch(const QString& viewer, const QString& dataFile, int showMode)
{
    if (viewer.contains(QChar(0)) || dataFile.contains(QChar(0)))
        return refusal(startOtherFailure);
    const QByteArray prefix = winePrefix();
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

    ViewerLaunch launch;
    QByteArray file = fileToRun(program);
    if (!file.isEmpty() && isWindowsProgram(file)) {
        if (!prefixUsable)
            return refusal(startRelativeWinePrefix);
        launch.program = wineProgram();
        if (launch.program.isEmpty())
            return refusal(startNeedsWine);
        // Both are named from the current folder, which the viewer's own folder replaces
        // before exec.
        const auto fromHere = [](const QByteArray& path) {
            return path.startsWith('/') ? path : systemInterface().currentFolder() + '/' + path;
        };
        launch.program = fromHere(launch.program);
        file = fromHere(file);
        launch.folder = parentFolder(file);
        const QByteArray data = windowsDataFile(dataFile, prefix);
        const QByteArray starter = wineStarter();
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
        }
        if (systemInterface().hasLocale(windowsViewerLocale))
            launch.environment.push_back(QByteArray("LC_ALL=") + windowsViewerLocale);
        return launch;
    }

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

QByteArray wineStarter()
{
    std::vector<QByteArray> candidates;
    // Installed, the program is <prefix>/bin/pvd and the starter <prefix>/libexec/pvd/.
    const QByteArray self = systemInterface().readLink("/proc/self/exe");
    if (self.startsWith('/'))
        candidates.push_back(parentFolder(parentFolder(self)) + "/" PVD_LIBEXEC_FOLDER "/pvd/pvd-winexec.exe");
#ifdef PVD_WINE_STARTER_BUILT
    candidates.push_back(PVD_WINE_STARTER_BUILT);
#endif
    for (const QByteArray& candidate : candidates) {
        if (fileType(candidate) == S_IFREG)
            return candidate;
    }
    return {};
}

} // namespace platform
