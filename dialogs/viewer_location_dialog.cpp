#include "dialogs/viewer_location_dialog.h"

#include "ui_form2.h"

#include "dialogs/settings_save.h"
#include "settings/launcher_state.h"
#include "toolkit/file_chooser.h"
#include "toolkit/file_list.h"

ViewerLocationDialog::ViewerLocationDialog(QWidget* parent) : toolkit::Dialog(parent), m_ui(new Ui::Form2)
{
    m_ui->setupUi(this);
    QFont heading = m_ui->Label2->font();
    heading.setPointSizeF(13.5); // the layout can hold whole points only
    m_ui->Label2->setFont(heading);
    toolkit::setUpFixedFrame(this, toolkit::twipsToPixels(2085, 2475), false);
    m_ui->Dir1->setFocus();

    // The drive and directory steps: each moves the lists on, then shows the path chosen.
    toolkit::linkFileChooser(*m_ui->Drive1, *m_ui->Dir1, *m_ui->File1, this, [this] { showSelectedPath(); });
    connect(m_ui->File1, &toolkit::FileList::click, this, &ViewerLocationDialog::onFileClick);
    connect(m_ui->Command1, &QPushButton::clicked, this, &ViewerLocationDialog::onOk);
    connect(m_ui->Command2, &QPushButton::clicked, this, &ViewerLocationDialog::onCancel);

    load();
}

ViewerLocationDialog::~ViewerLocationDialog() = default;

void ViewerLocationDialog::load()
{
    m_savedViewerPath = launcherState().ViewerPath;
    showSelectedPath();
}

void ViewerLocationDialog::showSelectedPath()
{
    launcherState().ViewerPath = toolkit::SelectedFilePath(*m_ui->File1);
    m_ui->Label1->setText(launcherState().ViewerPath);
}

void ViewerLocationDialog::onFileClick()
{
    showSelectedPath();
}

void ViewerLocationDialog::onOk()
{
    launcherState().ViewerPath = toolkit::SelectedFilePath(*m_ui->File1);
    // The write may wait on the disk or another program's lock; the dialog closes once it is
    // done, after the message if it failed.
    saveSettings(*this, {{ViewerSection(), ViewerKey(), launcherState().ViewerPath}}, ViewerFileName(),
                 [this](bool /*saved*/) { accept(); });
}

void ViewerLocationDialog::onCancel()
{
    launcherState().ViewerPath = m_savedViewerPath;
    reject();
}
