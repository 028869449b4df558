#include "main_window/main_window.h"

#include "ui_form1.h"

#include "dialogs/about_box.h"
#include "dialogs/catalogue_lists.h"
#include "dialogs/registration_dialog.h"
#include "dialogs/viewer_location_dialog.h"
#include "launching/program_start.h"
#include "launching/viewer_start.h"
#include "main_window/program_launcher.h"
#include "platform/settings_directory.h"
#include "settings/launcher_state.h"
#include "settings/settings.h"
#include "toolkit/message_box.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QIcon>
#include <QMenuBar>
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

// The catalogue as the start-up read found it, and what the read said of a file it did not
// take.
struct MainWindow::Catalogue
{
    LauncherState state;
    QString refusal;
};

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

    // The read may wait on the settings folder's volume: it runs on a disk thread, with a
    // copy of the state of its own.
    setProperty("loading", true);
    setCursor(Qt::BusyCursor);
    m_ui->set1->setEnabled(false);
    m_ui->set2->setEnabled(false);
    qApp->installEventFilter(this);
    m_reading = folders::DiskAnswer<Catalogue>::ask(platform::settingsDirectory(), [] {
        Catalogue catalogue;
        LoadLauncherState(catalogue.state);
        catalogue.refusal = settingsRefusalMessage();
        return catalogue;
    });
    // Taken in once the window has been painted, so that the first frame does not wait for
    // the lists, nor a message about the file come before the window.
    m_reading.whenAnswered(this, [this](const Catalogue& catalogue) {
        if (m_painted)
            takeCatalogue(catalogue);
    });
}

MainWindow::~MainWindow()
{
    m_reading.drop();
    // The launcher waits for a Wine warm-up still under way, which a volume that does not
    // answer may hold up: the window does not stay on the screen meanwhile.
    hide();
}

bool MainWindow::event(QEvent* event)
{
    const bool handled = toolkit::MainForm::event(event);
    if (event->type() == QEvent::Paint && !std::exchange(m_painted, true))
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (m_reading.isAnswered())
                    takeCatalogue(m_reading.value());
            },
            Qt::QueuedConnection);
    return handled;
}

bool MainWindow::waitsForTheCatalogue(QObject* watched, QEvent* event) const
{
    static const QList<QEvent::Type> held = {QEvent::KeyPress, QEvent::KeyRelease, QEvent::MouseButtonPress,
                                             QEvent::MouseButtonRelease, QEvent::MouseButtonDblClick};
    const auto* widget = qobject_cast<const QWidget*>(watched);
    return !m_loaded && held.contains(event->type()) && widget != nullptr && widget->window() == this
        && widget != m_ui->Command2 && qobject_cast<const QMenuBar*>(widget) == nullptr;
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (waitsForTheCatalogue(watched, event)) {
        // The first input waits for the read as long as a look-up of the lists may; later
        // input queues behind it without waiting.
        if (!std::exchange(m_waitedForTheRead, true) && m_reading.waitFor(folders::windowWaitBound))
            takeCatalogue(m_reading.value());
        if (!m_loaded) {
            m_inputHeld.emplace_back(watched, std::unique_ptr<QEvent>(event->clone()));
            return true;
        }
    }
    return toolkit::MainForm::eventFilter(watched, event);
}

void MainWindow::takeCatalogue(const Catalogue& catalogue)
{
    if (std::exchange(m_loaded, true))
        return;
    qApp->removeEventFilter(this);
    m_reading.drop();
    LauncherState& state = launcherState();
    state.ViewerPath = catalogue.state.ViewerPath;
    state.Separator = catalogue.state.Separator;
    state.SectionNames = catalogue.state.SectionNames;
    state.EntryComments = catalogue.state.EntryComments;
    state.EntryFiles = catalogue.state.EntryFiles;
    m_ui->set1->setEnabled(true);
    m_ui->set2->setEnabled(true);
    if (m_launcher->pendingStarts() == 0)
        unsetCursor(); // else busy until the starts under way have come back
    setProperty("loading", false);
    // A settings file that is there but was not taken is said once, not shown as an empty
    // catalogue in silence.
    if (!catalogue.refusal.isEmpty())
        toolkit::messageBox(catalogue.refusal, toolkit::exclamationMessage);
    fillSections();
    fillEntries(1);
    m_launcher->keepWineReady(launcherState().ViewerPath);
    // In the order it came, after what the read brought.
    for (auto& [receiver, input] : std::exchange(m_inputHeld, {})) {
        if (receiver)
            QCoreApplication::postEvent(receiver, input.release());
    }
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
