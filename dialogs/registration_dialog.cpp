#include "dialogs/registration_dialog.h"

#include "ui_form3.h"

#include "dialogs/catalogue_lists.h"
#include "dialogs/settings_save.h"
#include "settings/launcher_state.h"
#include "toolkit/file_chooser.h"
#include "toolkit/file_list.h"
#include "toolkit/text_box.h"

#include <QApplication>

namespace {

// The form's grey reaches every control; the text boxes keep the desktop's own window
// colours instead, so that what is typed stands out as editable.
void keepSystemColours(QWidget* textBox)
{
    const QPalette system = QApplication::palette(textBox);
    QPalette palette = textBox->palette();
    // All three groups are set, so the colours also hold while the window is inactive or the box
    // is disabled.
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        for (const QPalette::ColorRole role : {QPalette::Base, QPalette::Text})
            palette.setBrush(group, role, system.brush(group, role));
    }
    textBox->setPalette(palette);
}

} // namespace

RegistrationDialog::RegistrationDialog(QWidget* parent) : toolkit::Dialog(parent), m_ui(new Ui::Form3)
{
    m_ui->setupUi(this);
    keepSystemColours(m_ui->Text1);
    keepSystemColours(m_ui->Text2);
    toolkit::holdOneLine(m_ui->Text1);
    toolkit::holdOneLine(m_ui->Text2);
    toolkit::setUpFixedFrame(this, toolkit::twipsToPixels(1005, 1845), false);
    m_ui->Command1->setFocus();

    // The handlers are connected after setupUi(), so text set by the layout does not reach the
    // launcher state.
    connect(m_ui->Combo1, &toolkit::DropDownList::click, this, &RegistrationDialog::onSectionClick);
    connect(m_ui->Combo2, &toolkit::DropDownList::click, this, &RegistrationDialog::onEntryClick);
    connect(m_ui->Text1, &QLineEdit::textChanged, this, &RegistrationDialog::onSectionNameChange);
    connect(m_ui->Text2, &QLineEdit::textChanged, this, &RegistrationDialog::onCommentChange);
    // The drive and directory steps: each moves the lists on, then shows the path chosen.
    toolkit::linkFileChooser(*m_ui->Drive1, *m_ui->Dir1, *m_ui->File1, this, [this] { showSelectedPath(); });
    connect(m_ui->File1, &toolkit::FileList::click, this, &RegistrationDialog::onFileClick);
    connect(m_ui->Command2, &QPushButton::clicked, this, &RegistrationDialog::onSave);
    connect(m_ui->Command1, &QPushButton::clicked, this, &RegistrationDialog::onCancel);

    load();
}

RegistrationDialog::~RegistrationDialog() = default;

void RegistrationDialog::load()
{
    showSelectedPath();
    fillSections();
    fillEntries(1);
}

void RegistrationDialog::fillSections()
{
    fillSectionList(*m_ui->Combo1, launcherState());
}

void RegistrationDialog::fillEntries(int section)
{
    fillEntryList(*m_ui->Combo2, launcherState(), section);
}

// Changes the shared state as well as the label, so merely opening the dialog replaces
// CurrentDataFile.
void RegistrationDialog::showSelectedPath()
{
    launcherState().CurrentDataFile = toolkit::SelectedFilePath(*m_ui->File1);
    m_ui->Label1->setText(launcherState().CurrentDataFile);
}

int RegistrationDialog::sectionIndex() const
{
    return m_ui->Combo1->listIndex() + 1;
}

int RegistrationDialog::entryIndex() const
{
    return m_ui->Combo2->listIndex() + 1;
}

void RegistrationDialog::onSectionClick()
{
    const int section = sectionIndex();
    // The list already stands on the new section, so the handler this fires stores the name back
    // into the slot it was read from.
    m_ui->Text1->setText(launcherState().SectionNames[section]); // runs onSectionNameChange first
    // fillEntries() only adds rows, so those of the previous section have to go first.
    m_ui->Combo2->clearItems();
    fillEntries(section);
}

void RegistrationDialog::onEntryClick()
{
    m_ui->Text2->setText(launcherState().EntryComments[sectionIndex()][entryIndex()]); // runs onCommentChange first
}

void RegistrationDialog::onSectionNameChange()
{
    launcherState().SectionNames[sectionIndex()] = m_ui->Text1->text();
}

void RegistrationDialog::onCommentChange()
{
    launcherState().EntryComments[sectionIndex()][entryIndex()] = m_ui->Text2->text();
}

// showSelectedPath() has to run first, since it puts the clicked path into CurrentDataFile, which
// is then copied to the entry. With list rows 2 and 4 selected, the path lands in
// EntryFiles[3][5].
void RegistrationDialog::onFileClick()
{
    showSelectedPath();
    launcherState().EntryFiles[sectionIndex()][entryIndex()] = launcherState().CurrentDataFile;
}

void RegistrationDialog::onSave()
{
    const int section = sectionIndex();
    const int entry = entryIndex();
    const LauncherState& state = launcherState();
    const QString sectionKey = SectionKey(section);
    // One write of the three values, which may wait on the disk or another program's lock:
    // a failure leaves none of them saved and is shown once. Only a SAVE that wrote them
    // refills the lists with nothing chosen; after a failed one the section and entry stay
    // chosen, so that SAVE again writes what the dialog shows rather than the spare slot 0.
    saveSettings(*this,
                 {{sectionKey, SectionNameKey(), state.SectionNames[section]},
                  {sectionKey, CommentKey(entry), state.EntryComments[section][entry]},
                  {sectionKey, DataFileKey(entry), state.EntryFiles[section][entry]}},
                 CatalogueFileName(), [this, section](bool saved) {
                     if (saved)
                         refillLists(section);
                 });
}

void RegistrationDialog::refillLists(int section)
{
    m_ui->Combo1->clearItems();
    m_ui->Combo2->clearItems();
    fillSections();
    fillEntries(section);
}

void RegistrationDialog::onCancel()
{
    reject();
}
