#include "main_window/main_window.h"

#include "ui_form1.h"

#include "dialogs/about_box.h"
#include "dialogs/catalogue_lists.h"
#include "dialogs/registration_dialog.h"
#include "dialogs/viewer_location_dialog.h"
#include "launching/program_start.h"
#include "launching/viewer_start.h"
#include "main_window/program_launcher.h"
#include "settings/launcher_state.h"
#include "settings/settings.h"
#include "toolkit/message_box.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QIcon>
#include <QStandardPaths>

namespace {

// The message for the result of EXECUTE's start; none for a start that worked or for a
// failure the user is not told of.
StartMessage executeMessage(const launching::StartResult& result)
{
    switch (result.number) {
    case launching::startOutOfMemory:
        return {QStringLiteral("メモリ不足です。")};
    case launching::startFileNotFound:
        return {QStringLiteral("DOLVU.EXEがみつかりません。 正しく設定してください。")};
    case launching::startPathNotFound:
        return {QStringLiteral("DOLVU.EXEのパスが正しく設定されていません。")};
    // Each sentence on a line of its own: a line the message box wrapped would be broken
    // inside a word, as Japanese text has no blanks to break at.
    case launching::startNeedsWine:
        return {QStringLiteral("DOLVU.EXEはWindowsのプログラムです。\n"
                               "Wineをインストールしてください。\n"
                               "sudo apt install wine"),
                toolkit::exclamationMessage};
    case launching::startNeeds32BitWine:
        return {QStringLiteral("DOLVU.EXEは32ビットか16ビットのWindowsのプログラムです。\n"
                               "Wineの32ビット版をインストールしてください。\n"
                               "sudo dpkg --add-architecture i386\n"
                               "sudo apt-get update\n"
                               "sudo apt-get install wine32:i386"),
                toolkit::exclamationMessage};
    case launching::startNeedsDosBox:
        return {QStringLiteral("DOLVU.EXEはDOSのプログラムです。\n"
                               "DOSBoxをインストールしてください。\n"
                               "sudo apt install dosbox"),
                toolkit::exclamationMessage};
    case launching::startDosCannotName:
        return {QStringLiteral("DOLVU.EXEはDOSのプログラムです。\n") + result.detail, toolkit::exclamationMessage};
    case launching::startWineFailed:
        return {QStringLiteral("WineがDOLVU.EXEを起動できませんでした。\n") + result.detail,
                toolkit::exclamationMessage};
    case launching::startRelativeWinePrefix:
        return {QStringLiteral("WINEPREFIXが絶対パスではありません。\n"
                               "正しく設定してください。"),
                toolkit::exclamationMessage};
    default:
        return {};
    }
}

// The readme's editor has only a lack of memory reported.
StartMessage readmeMessage(const launching::StartResult& result)
{
    if (result.number == launching::startOutOfMemory)
        return {QStringLiteral("メモリ不足です。")};
    return {};
}

} // namespace

MainWindow::MainWindow(QWidget* parent)
    : toolkit::MainForm(parent), m_ui(new Ui::Form1), m_launcher(new ProgramLauncher(this))
{
    m_ui->setupUi(this);
    // The 32-pixel picture and its enlargements pixel for pixel by whole factors, so that a
    // desktop at scale 2 or more gets a sharp icon rather than blowing up the small one.
    QIcon icon;
    for (const int size : {32, 64, 128, 256})
        icon.addFile(QStringLiteral(":/artwork/pvd_%1.png").arg(size));
    setWindowIcon(icon);
    toolkit::setUpFixedFrame(this, toolkit::twipsToPixels(915, 2190), true);
    setDefaultButton(m_ui->Command1);
    m_ui->Command1->setFocus();

    connect(m_ui->Combo1, &toolkit::DropDownList::click, this, &MainWindow::onSectionClick);
    connect(m_ui->Combo2, &toolkit::DropDownList::click, this, &MainWindow::onEntryClick);
    connect(m_ui->Command1, &QPushButton::clicked, this, &MainWindow::onExecute);
    connect(m_ui->Command2, &QPushButton::clicked, this, &MainWindow::onEnd);
    connect(m_ui->endpvd, &QAction::triggered, this, &MainWindow::onEnd);
    connect(m_ui->set1, &QAction::triggered, this, &MainWindow::onViewerLocation);
    connect(m_ui->set2, &QAction::triggered, this, &MainWindow::onRegistration);
    connect(m_ui->ABOUTPVD, &QAction::triggered, this, &MainWindow::onAbout);
    connect(m_ui->READTXT, &QAction::triggered, this, &MainWindow::onReadme);

    // Nothing of the catalogue shows until a list is opened or chosen from, so the first
    // frame does not wait for the load; any input that comes before it waits for it.
    qApp->installEventFilter(this);
}

MainWindow::~MainWindow()
{
    // The launcher waits for a Wine warm-up still under way, which a volume that does not
    // answer may hold up: the window does not stay on the screen meanwhile.
    hide();
}

bool MainWindow::event(QEvent* event)
{
    const bool handled = toolkit::MainForm::event(event);
    if (event->type() == QEvent::Paint && !m_loaded)
        QMetaObject::invokeMethod(this, &MainWindow::load, Qt::QueuedConnection);
    return handled;
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (event->isInputEvent() || event->type() == QEvent::Shortcut)
        load();
    return toolkit::MainForm::eventFilter(watched, event);
}

void MainWindow::load()
{
    if (m_loaded)
        return;
    m_loaded = true;
    qApp->removeEventFilter(this);
    LoadLauncherState(launcherState());
    // A settings file that is there but was not taken is said once, not shown as an empty
    // catalogue in silence.
    if (const QString refused = settingsRefusalMessage(); !refused.isEmpty())
        toolkit::messageBox(refused, toolkit::exclamationMessage);
    fillSections();
    fillEntries(1);
    m_launcher->keepWineReady(launcherState().ViewerPath);
}

void MainWindow::fillSections()
{
    fillSectionList(*m_ui->Combo1, launcherState());
}

void MainWindow::fillEntries(int section)
{
    fillEntryList(*m_ui->Combo2, launcherState(), section);
}

void MainWindow::onSectionClick()
{
    const int section = m_ui->Combo1->listIndex() + 1;
    m_ui->Combo2->clearItems();
    fillEntries(section);
    m_ui->Combo2->setListIndex(0); // runs onEntryClick before returning
}

void MainWindow::onEntryClick()
{
    const int section = m_ui->Combo1->listIndex() + 1;
    const int entry = m_ui->Combo2->listIndex() + 1;
    launcherState().CurrentDataFile = launcherState().EntryFiles[section][entry];
    m_ui->Label4->setText(launcherState().CurrentDataFile);
}

void MainWindow::onExecute()
{
    // The command line ViewerPath + Separator + CurrentDataFile goes over in the two parts
    // that the Separator divides, each as it stands: a blank or a shell character inside
    // either path stays part of that path. A Windows viewer runs through Wine and gets the
    // whole line, as WinExec gives it.
    // The start looks at the viewer's files, which may not answer: it runs on a disk thread
    // of the viewer's path with the two paths as they are now, and its message comes later.
    const LauncherState& state = launcherState();
    m_launcher->start(
        state.ViewerPath,
        [viewer = state.ViewerPath, dataFile = state.CurrentDataFile] {
            return launching::startViewer(viewer, dataFile, launching::showRestored);
        },
        executeMessage);
}

void MainWindow::onEnd()
{
    toolkit::endProgram();
}

void MainWindow::onViewerLocation()
{
    toolkit::showModal<ViewerLocationDialog>(this);
    m_launcher->keepWineReady(launcherState().ViewerPath); // for a Windows viewer chosen there
}

void MainWindow::onRegistration()
{
    toolkit::showModal<RegistrationDialog>(this);
    m_ui->Combo1->clearItems();
    fillSections();
    m_ui->Combo2->clearItems();
    fillEntries(1);
}

void MainWindow::onAbout()
{
    toolkit::showModal<AboutBox>(this);
}

void MainWindow::onReadme()
{
    // The desktop's default text editor stands in for notepad. The readme is looked for in
    // the current directory, then where it is installed: a desktop starts the program in
    // the user's home, not beside its readme. Looking for it and starting the editor run on
    // a disk thread of the current folder, as EXECUTE's start does on the viewer's.
    m_launcher->start(
        QDir::currentPath(),
        [] {
            QString readme = QStringLiteral("pvd.txt");
            if (!QFileInfo(readme).isFile()) {
                const QString installed =
                    QStandardPaths::locate(QStandardPaths::GenericDataLocation, QStringLiteral("pvd/pvd.txt"));
                if (!installed.isEmpty())
                    readme = installed;
            }
            return launching::StartResult{
                launching::startProgram(QStringLiteral("xdg-open"), readme, launching::showRestored), {}, {}};
        },
        readmeMessage);
}
