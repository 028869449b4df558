/*
 * Turns the 1-based catalogue tables into 0-based list rows. Both loops start at 1, so slot 0 of
 * the names or comments listed never becomes a row.
 */
#include "dialogs/catalogue_lists.h"

#include "settings/launcher_state.h"
#include "toolkit/drop_down_list.h"

void fillSectionList(toolkit::DropDownList& list, const LauncherState& state)
{
    for (int section = 1; section <= LauncherState::sectionCount; ++section)
        list.addItemAt(ListLabel(section, state.SectionNames[section]), section - 1);
}

void fillEntryList(toolkit::DropDownList& list, const LauncherState& state, int section)
{
    for (int entry = 1; entry <= LauncherState::entryCount; ++entry)
        list.addItemAt(ListLabel(entry, state.EntryComments[section][entry]), entry - 1);
}
