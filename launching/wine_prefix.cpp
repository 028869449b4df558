#include "launching/wine_prefix.h"

#include "launching/program_start.h"
#include "platform/file_paths.h"
#include "platform/system_interface.h"

#include <QFile>
#include <QRegularExpression>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace launching {

using platform::fileType;
using platform::parentFolder;
using platform::systemInterface;

namespace {

// The first bytes of `file`, at most `size`.
QByteArray fileStart(const QByteArray& file, qsizetype size)
{
    platform::SystemInterface& system = systemInterface();
    const int descriptor = system.open(file.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0);
    if (descriptor < 0)
        return {};
    QByteArray bytes(size, '\0');
    const ssize_t count = system.pread(descriptor, bytes.data(), std::size_t(size), 0);
    system.close(descriptor);
    bytes.resize(count > 0 ? qsizetype(count) : 0);
    return bytes;
}

bool isExecutableFile(const QByteArray& file)
{
    return fileType(file) == S_IFREG && systemInterface().access(file.constData(), X_OK) == 0;
}

// The ELF class of an executable file: 1 for 32-bit, 2 for 64-bit, 0 for no ELF file.
int elfClass(const QByteArray& file)
{
    if (!isExecutableFile(file))
        return 0;
    const QByteArray start = fileStart(file, 5);
    return start.size() == 5
                && start.startsWith("\x7f"
                                    "ELF")
             ? int(start.at(4))
             : 0;
}

void takeLoader(WineLoaders& loaders, const QByteArray& file)
{
    const int machine = elfClass(file);
    QByteArray& loader = machine == 1 ? loaders.loader32 : loaders.loader64;
    if (machine != 0 && loader.isEmpty())
        loader = file;
}

// The file `path` leads to through its links, each taken from the folder of the one before.
QByteArray throughLinks(QByteArray path)
{
    for (int hops = 0; hops < 40; ++hops) {
        const QByteArray target = systemInterface().readLink(path.constData());
        if (target.isEmpty())
            return path;
        path = target.startsWith('/') ? target : parentFolder(path) + '/' + target;
    }
    return path;
}

QByteArray inLibexec(const QByteArray& name)
{
    // Installed, the program is <prefix>/bin/pvd and its helpers are in <prefix>/libexec/pvd/.
    const QByteArray self = systemInterface().readLink("/proc/self/exe");
    QByteArray candidates[2];
    if (self.startsWith('/'))
        candidates[0] = parentFolder(parentFolder(self)) + "/" PVD_LIBEXEC_FOLDER "/pvd/" + name;
    candidates[1] = PVD_BUILT_LIBEXEC "/" + name;
    for (const QByteArray& candidate : candidates) {
        if (!candidate.isEmpty() && fileType(candidate) != 0)
            return candidate;
    }
    return {};
}

} // namespace

QByteArray wineProgram()
{
    for (const QByteArray& file : platform::programFiles("wine")) {
        if (isExecutableFile(file))
            return file.startsWith('/') ? file : systemInterface().currentFolder() + '/' + file;
    }
    return {};
}

WineLoaders wineLoaders(const QByteArray& wine)
{
    WineLoaders loaders;
    const QByteArray file = throughLinks(wine);
    takeLoader(loaders, file);
    if (elfClass(file) != 0) {
        // An upstream installation: wine is the 32-bit loader and wine64 beside it the
        // other, or wine alone is a 64-bit loader that runs 32-bit programs itself (Wine's
        // "new WoW64"): whether it can is known only once it tries, and it says so then.
        takeLoader(loaders, parentFolder(file) + "/wine64");
        if (loaders.loader32.isEmpty())
            loaders.loader32 = loaders.loader64;
        return loaders;
    }
    const QByteArray script = fileStart(file, 64 * 1024);
    static const QRegularExpression named(QStringLiteral("(/[^\\s\"'=;:$`()]*/wine(64)?)(?![\\w.-])"));
    if (script.startsWith("#!")) {
        for (const QRegularExpressionMatch& match : named.globalMatch(QString::fromUtf8(script)))
            takeLoader(loaders, QFile::encodeName(match.captured(1)));
    }
    // A `wine` whose loaders cannot be told stands for both: Wine says what it lacks.
    if (loaders.loader32.isEmpty() && loaders.loader64.isEmpty())
        loaders = {wine, wine};
    return loaders;
}

QByteArray wineStarter(bool thirtyTwoBit)
{
    return inLibexec(thirtyTwoBit ? "pvd-winexec32.exe" : "pvd-winexec.exe");
}

QByteArray japaneseLocaleFolder()
{
    const QByteArray locale = inLibexec("locale/ja_JP.UTF-8/LC_CTYPE");
    return locale.isEmpty() ? QByteArray() : parentFolder(parentFolder(locale));
}

bool prefixIsSetUp(const QByteArray& prefix)
{
    return fileType(prefix + "/system.reg") == S_IFREG;
}

bool prefixLacks32BitSystem(const QByteArray& prefix)
{
    if (!prefixIsSetUp(prefix) || !fileStart(prefix + "/system.reg", 4096).contains("#arch=win64"))
        return false;
    return fileType(prefix + "/drive_c/windows/syswow64/kernel32.dll") == 0;
}

StartResult mendPrefix(const QByteArray& prefix, const WineLoaders& loaders)
{
    ProgramLaunch update;
    update.program = loaders.loader64;
    update.arguments = {"wineboot", "-u"};
    update.environment = {"WINEPREFIX=" + prefix, "WINEBOOTSTRAPMODE=1"};
    const ProgramRun run = runToEnd(update);
    if (!prefixLacks32BitSystem(prefix))
        return {startSucceeded, {}, {}};
    return {startWineFailed,
            QStringLiteral("%1 wineboot -u: %2")
                .arg(QFile::decodeName(loaders.loader64), QString::fromUtf8(run.errors.right(2000)).trimmed()),
            {}};
}

} // namespace launching
