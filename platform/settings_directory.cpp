#include "platform/settings_directory.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdlib>

namespace platform {

QString settingsDirectory()
{
    // Asked for at every read of the start-up load: worked out again only when the
    // environment it comes from has changed.
    static QByteArray lastConfigHome;
    static QByteArray lastHome;
    static QString directory;
    const char* configHome = ::getenv("XDG_CONFIG_HOME");
    const char* home = ::getenv("HOME");
    if (directory.isEmpty() || lastConfigHome != configHome || lastHome != home) {
        lastConfigHome = configHome;
        lastHome = home;
        QString base = QFile::decodeName(lastConfigHome);
        if (base.isEmpty() || !QDir::isAbsolutePath(base))
            base = QDir::homePath() + QStringLiteral("/.config");
        directory = base + QStringLiteral("/pvd");
    }
    return directory;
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
