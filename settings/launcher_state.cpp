/*
 * Holds the one shared state and fills it from the settings file. The small name functions build
 * each section and key, so that loading and storing agree on them, and the load asks for one value
 * at a time through ReadSetting.
 */
#include "settings/launcher_state.h"

#include "settings/settings.h"

#include "platform/profile_file.h"

LauncherState& launcherState()
{
    static LauncherState state;
    return state;
}

QString NumberText(int number)
{
    return QString::number(number);
}

QString ListLabel(int number, const QString& text)
{
    return NumberText(number) + QLatin1Char(':') + text;
}

QString ViewerFileName()
{
    return QStringLiteral("PVD.INI");
}

QString CatalogueFileName()
{
    return QStringLiteral("pvd.ini");
}

QString ViewerSection()
{
    return QStringLiteral("DOLVU");
}

QString ViewerKey()
{
    return QStringLiteral("PATH");
}

QString SectionKey(int number)
{
    return QStringLiteral("SEC") + NumberText(number);
}

QString SectionNameKey()
{
    return QStringLiteral("SECNAME");
}

QString CommentKey(int entry)
{
    return NumberText(entry) + QLatin1Char('a');
}

QString DataFileKey(int entry)
{
    return NumberText(entry) + QLatin1Char('b');
}

void LoadLauncherState(LauncherState& state)
{
    // Has to stay in scope until the last read below, since one load makes 1 + 20 * (1 + 2 * 50) =
    // 2021 of them.
    const platform::ProfileSnapshot snapshot; // the whole load sees one state of the file
    state.ViewerPath = ReadSetting(ViewerSection(), ViewerKey(), ViewerFileName());
    const QString catalogue = CatalogueFileName();
    for (int section = 1; section <= LauncherState::sectionCount; ++section) {
        const QString sectionKey = SectionKey(section);
        // A name the file lacks comes back empty and replaces the old one, so a second load leaves
        // nothing stale.
        state.SectionNames[section] = ReadSetting(sectionKey, SectionNameKey(), catalogue);
        for (int entry = 1; entry <= LauncherState::entryCount; ++entry) {
            state.EntryComments[section][entry] = ReadSetting(sectionKey, CommentKey(entry), catalogue);
            state.EntryFiles[section][entry] = ReadSetting(sectionKey, DataFileKey(entry), catalogue);
        }
    }
    state.Separator = QStringLiteral(" ");
}
