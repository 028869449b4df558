#include "platform/settings_directory.h"

#include "platform/file_paths.h"
#include "platform/system_interface.h"

#include <QDir>
#include <QFile>

namespace platform {

QString settingsDirectory()
{
    QString base = QFile::decodeName(qgetenv("XDG_CONFIG_HOME"));
    if (base.isEmpty() || !QDir::isAbsolutePath(base))
        base = QDir::cleanPath(QFile::decodeName(homeFolder()) + QStringLiteral("/.config"));
    return base + QStringLiteral("/pvd");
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
