#include "platform/file_paths.h"

#include "platform/system_interface.h"

#include <sys/stat.h>

namespace platform {

QByteArray parentFolder(QByteArray path)
{
    while (path.size() > 1 && path.endsWith('/'))
        path.chop(1);
    const qsizetype slash = path.lastIndexOf('/');
    if (slash < 0)
        return QByteArray(".");
    return slash == 0 ? QByteArray("/") : path.left(slash);
}

mode_t fileType(const QByteArray& path, LastLink lastLink)
{
    struct stat status;
    SystemInterface& system = systemInterface();
    const int result =
        lastLink == LastLink::Itself ? system.lstat(path.constData(), &status) : system.stat(path.constData(), &status);
    return result == 0 ? status.st_mode & S_IFMT : 0;
}

bool isFolder(const QByteArray& path)
{
    return fileType(path) == S_IFDIR;
}

} // namespace platform
