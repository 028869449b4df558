/*
 * Splits paths as plain bytes without touching the disk, and asks systemInterface() for file types
 * and the account's home.
 */
#include "platform/file_paths.h"

#include "platform/system_interface.h"

#include <QtGlobal>

#include <utility>

#include <sys/stat.h>

namespace platform {

namespace {

// `path` without the slashes at its end, "/" kept.
QByteArray withoutTrailingSlashes(QByteArray path)
{
    // The size test keeps the last slash, so "///" ends as "/", and an empty path stays empty.
    while (path.size() > 1 && path.endsWith('/'))
        path.chop(1);
    return path;
}

} // namespace

QByteArray parentFolder(QByteArray path)
{
    path = withoutTrailingSlashes(std::move(path));
    const qsizetype slash = path.lastIndexOf('/');
    if (slash < 0)
        return QByteArray(".");
    // For "/opt" the slash is at 0, where left(0) would give an empty path instead of the root.
    return slash == 0 ? QByteArray("/") : path.left(slash);
}

QByteArray lastComponent(QByteArray path)
{
    path = withoutTrailingSlashes(std::move(path));
    // Without a slash lastIndexOf gives -1, so mid(0) takes the whole name.
    return path == "/" ? path : path.mid(path.lastIndexOf('/') + 1);
}

mode_t fileType(const QByteArray& path, LastLink lastLink)
{
    struct stat status;
    SystemInterface& system = systemInterface();
    const int result =
        lastLink == LastLink::Itself ? system.lstat(path.constData(), &status) : system.stat(path.constData(), &status);
    // No file type has the value 0, so callers can test the result as a condition.
    return result == 0 ? status.st_mode & S_IFMT : 0;
}

bool isFolder(const QByteArray& path)
{
    return fileType(path) == S_IFDIR;
}

QByteArray homeFolder()
{
    const QByteArray home = qgetenv("HOME");
    // Without HOME (a service, a cleared environment) the account still has a home.
    return home.startsWith('/') ? home : systemInterface().accountHome();
}

bool isSearched(const QByteArray& program)
{
    return !program.contains('/');
}

std::vector<QByteArray> programFiles(const QByteArray& program)
{
    if (!isSearched(program))
        return {program};
    const QByteArray path = qEnvironmentVariableIsSet("PATH") ? qgetenv("PATH") : QByteArray("/bin:/usr/bin");
    std::vector<QByteArray> files;
    // split keeps empty entries: "/bin::/opt" also tries "./" + program between the two, and a
    // PATH set to nothing tries only that.
    for (const QByteArray& folder : path.split(':'))
        files.push_back((folder.isEmpty() ? QByteArray(".") : folder) + '/' + program);
    return files;
}

} // namespace platform
