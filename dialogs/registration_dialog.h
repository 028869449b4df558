#pragma once

#include "toolkit/form.h"

#include <QScopedPointer>

namespace Ui {
class Form3;
}

// Form3, "データの設定": edits the catalogue in the shared LauncherState. The section
// and entry chosen in its two lists are s and e (selection index + 1, so 0 while a list
// has nothing selected, which reaches the tables' spare slot 0); both are read from the
// lists whenever a step needs them. Every change of the section name box goes into
// SectionNames[s] and every change of the comment box into EntryComments[s][e] at once
// (each box holds one line: a line break that reaches it becomes a blank);
// a file clicked in the file list becomes CurrentDataFile and EntryFiles[s][e]; a drive or
// directory change makes CurrentDataFile the lists' directory followed by "/". SAVE writes
// the section name and the entry's comment and data file of the s and e chosen at that
// moment to pvd.ini on the settings writer, the dialog busy meanwhile, and once they are
// written refills both lists with nothing chosen; a SAVE that failed leaves both lists as
// they were, the section and entry still chosen. The dialog stays open.
// CANCEL, like the title bar's Close, just closes: nothing is written or put back.
class RegistrationDialog final : public toolkit::Dialog
{
    Q_OBJECT

public:
    // Loads the dialog: the drive, directory and file lists at the program's current
    // directory, CurrentDataFile set to that directory followed by "/" and shown in
    // Label1, the 20 section labels and the 50 entry labels of section 1, nothing chosen.
    explicit RegistrationDialog(QWidget* parent = nullptr);
    ~RegistrationDialog() override;
    Q_DISABLE_COPY_MOVE(RegistrationDialog)

private:
    void load();
    void fillSections();
    void fillEntries(int section);
    void refillLists(int section);
    void showSelectedPath();
    int sectionIndex() const;
    int entryIndex() const;

    void onSectionClick();
    void onEntryClick();
    void onSectionNameChange();
    void onCommentChange();
    void onFileClick();
    void onSave();
    void onCancel();

    QScopedPointer<Ui::Form3> m_ui;
};
