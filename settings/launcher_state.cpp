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

QString SectionKey(int number)
{
    return QStringLiteral("SEC") + NumberText(number);
}

void LoadLauncherState(LauncherState& state)
{
    const platform::ProfileSnapshot snapshot; // the whole load sees one state of the file
    state.ViewerPath = ReadSetting(QStringLiteral("DOLVU"), QStringLiteral("PATH"), QStringLiteral("PVD.INI"));
    for (int section = 1; section <= LauncherState::sectionCount; ++section) {
        const QString sectionKey = SectionKey(section);
        state.SectionNames[section] = ReadSetting(sectionKey, QStringLiteral("SECNAME"), QStringLiteral("pvd.ini"));
        for (int entry = 1; entry <= LauncherState::entryCount; ++entry) {
            state.EntryComments[section][entry] =
                ReadSetting(sectionKey, NumberText(entry) + QLatin1Char('a'), QStringLiteral("pvd.ini"));
            state.EntryFiles[section][entry] =
                ReadSetting(sectionKey, NumberText(entry) + QLatin1Char('b'), QStringLiteral("pvd.ini"));
        }
    }
    state.Separator = QStringLiteral(" ");
}
