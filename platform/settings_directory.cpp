#include "platform/settings_directory.h"

#include "platform/file_paths.h"
#include "platform/system_interface.h"

#include <QDir>
#include <QFile>

#include <cstdlib>
#include <mutex>

namespace platform {

QString settingsDirectory()
{
    // Asked for at every read of the start-up load: worked out again only when the
    // environment it comes from has changed.
    // Asked on the window's thread and on the settings writer's.
    static std::mutex mutex;
    const std::lock_guard<std::mutex> lock(mutex);
    static QByteArray lastConfigHome;
    static QByteArray lastHome;
    static QString directory;
    static bool fromAccount = false;
    const char* configHome = ::getenv("XDG_CONFIG_HOME");
    const char* home = ::getenv("HOME");
    if (directory.isEmpty() || fromAccount || lastConfigHome != configHome || lastHome != home) {
        lastConfigHome = configHome;
        lastHome = home;
        fromAccount = false;
        QString base = QFile::decodeName(lastConfigHome);
        if (base.isEmpty() || !QDir::isAbsolutePath(base)) {
            // A home from the account's entry is asked for again at every call, as that
            // entry is not ours to watch.
            fromAccount = !lastHome.startsWith('/');
            base = QDir::cleanPath(QFile::decodeName(homeFolder()) + QStringLiteral("/.config"));
        }
        directory = base + QStringLiteral("/pvd");
    }
    return directory;
}

QString resolveSettingsFile(const QString& fileName)
{
    if (fileName.contains(QLatin1Char('/')))
        return fileName;
    const QString directory = settingsDirectory();
    const QList<QByteArray> entries = systemInterface().listFolder(QFile::encodeName(directory).constData());
    QByteArray match;
    for (const QByteArray& entry : entries) {
        if (QFile::decodeName(entry).compare(fileName, Qt::CaseInsensitive) != 0 || (!match.isEmpty() && match < entry))
            continue;
        // A folder of that name is no settings file; anything else (a FIFO, a link) is
        // taken and then refused for what it is.
        if (isFolder(QFile::encodeName(directory) + '/' + entry))
            continue;
        match = entry;
    }
    return directory + QLatin1Char('/') + (match.isEmpty() ? fileName.toUpper() : QFile::decodeName(match));
}

} // namespace platform
