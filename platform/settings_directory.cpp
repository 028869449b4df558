#include "platform/settings_directory.h"

#include <QDir>
#include <QFileInfo>

namespace platform {

QString settingsDirectory()
{
    QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (base.isEmpty() || !QDir::isAbsolutePath(base))
        base = QDir::homePath() + QStringLiteral("/.config");
    return base + QStringLiteral("/pvd");
}

QString resolveSettingsFile(const QString& fileName)
{
    if (fileName.contains(QLatin1Char('/')))
        return fileName;
    const QString directory = settingsDirectory();
    const QStringList entries =
        QDir(directory).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name | QDir::IgnoreCase);
    QString match;
    for (const QString& entry : entries) {
        if (entry.compare(fileName, Qt::CaseInsensitive) == 0 && (match.isEmpty() || entry < match))
            match = entry;
    }
    return directory + QLatin1Char('/') + (match.isEmpty() ? fileName.toUpper() : match);
}

} // namespace platform
