#pragma once

struct LauncherState;

namespace toolkit {
class DropDownList;
}

// The section and entry lists of the catalogue, as the main window and the registration
// dialog both show them: item k at position k - 1, labelled ListLabel(k, text).

// Adds the labels of sections 1..20 of `state` (their SectionNames) to `list`. The list
// is expected empty; nothing is selected and no click is raised.
void fillSectionList(toolkit::DropDownList& list, const LauncherState& state);

// Adds the labels of entries 1..50 of section `section` (0..20) of `state` (their
// EntryComments) to `list`. The list is expected empty; nothing is selected and no click
// is raised.
void fillEntryList(toolkit::DropDownList& list, const LauncherState& state, int section);
