// The viewer location dialog, Form2, driven as a user drives it over real folders, a real
// settings file and a mount table with one volume besides the root.
#include "folder_tree.h"
#include "test_support.h"

#include "dialogs/viewer_location_dialog.h"
#include "main_window/main_window.h"
#include "program/application_setup.h"
#include "settings/launcher_state.h"
#include "settings/settings.h"
#include "toolkit/directory_list.h"
#include "toolkit/drive_list.h"
#include "toolkit/drop_down_list.h"
#include "toolkit/file_list.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>

#include <memory>

#include <fcntl.h>
#include <unistd.h>

namespace {

// PATH here differs from loadedViewerPath, so a test that expects the loaded path back cannot be
// satisfied by a value read again from the file.
const QByteArray settingsFile = "[DOLVU]\nPATH=/opt/dolvu/DOLVU.EXE\n[SEC1]\nSECNAME=kept\n1b=/data/SET1.LZH\n";
// What the main window loaded: a path with a blank and Japanese in it must come back as it was.
const QString loadedViewerPath = QStringLiteral("/opt/ドルビュー/DOLVU.EXE ");

// A settings file, a folder tree with the program's current directory in it, a second
// volume, and the dialog once opened.
struct Fixture
{
    // The order matters. The folders must exist before the mount table names one of them and the
    // current directory moves into another, and the stamp is taken once the settings file has its
    // content.
    Fixture()
    {
        settings.write(settingsFile);
        launcherState().ViewerPath = loadedViewerPath;
        // A name ending in "/" is a folder. One ending in "*" is offered as a program whatever its
        // extension, and is listed without the star: "work/tools/dolvu*" is clicked as "dolvu"
        // below.
        test::makeTree(scratch.root,
                       {"work/", "work/VIEW.EXE", "work/setup.Exe", "work/notes.txt", "work/tools/",
                        "work/tools/dolvu*", "work/tools/Viewer.exe", "work/tools/readme.txt", "work/tools/run.sh*",
                        "work/other/", "work/other/OTHER.EXE", "vol1/sub/", "vol1/sub/tool.exe", "vol1/top.exe"});
        // One line in the format of the system's mount table: device, mount point, file system,
        // options and two numbers. The mount point goes in as the file system's bytes, hence
        // encodeName.
        mounts = std::make_unique<test::MountTable>("/dev/sdb1 " + QFile::encodeName(vol1()) + " vfat rw 0 0\n");
        current = std::make_unique<test::CurrentDirectory>(work());
        stampBefore = test::fileStamp(settings.filePath());
    }

    // Kept apart from the constructor so that a test can add folders, deny access to one or move
    // the current directory before the dialog first looks at them.
    void open()
    {
        dialog = std::make_unique<ViewerLocationDialog>();
        QVERIFY(test::showActive(dialog.get()));
        waitFilled();
    }

    // Until the directory and file lists show every entry of their folders.
    void waitFilled() const { test::waitListsFilled(dialog.get()); }

    // `relative` is appended as it stands, so the caller supplies the slash: work() is the form
    // the lists give for their path, work("/") the form ViewerPath has while no file is selected,
    // and work("/VIEW.EXE") a file.
    QString work(const QString& relative = {}) const { return scratch.path("work") + relative; }
    QString vol1(const QString& relative = {}) const { return scratch.path("vol1") + relative; }

    // Finds a control by its object name and type. The result is null when no child matches both,
    // and the dialog must have been created first.
    template <typename T>
    T* child(const char* name) const
    {
        return dialog->findChild<T*>(QLatin1String(name));
    }
    toolkit::DirectoryList* dir1() const { return child<toolkit::DirectoryList>("Dir1"); }
    toolkit::DriveList* drive1() const { return child<toolkit::DriveList>("Drive1"); }
    toolkit::FileList* file1() const { return child<toolkit::FileList>("File1"); }
    QLabel* label1() const { return child<QLabel>("Label1"); }
    QPushButton* ok() const { return child<QPushButton>("Command1"); }
    QPushButton* cancel() const { return child<QPushButton>("Command2"); }

    // Holds the file to the stamp in stampBefore as well as to its bytes. A test that alters the
    // file itself has to take a new stamp before relying on this.
    bool settingsUntouched() const
    {
        return test::fileStamp(settings.filePath()) == stampBefore && settings.read() == settingsFile;
    }

    // Members are destroyed from the last to the first, so the dialog goes while the current
    // directory, the mount table, the folders and the settings file it works on are still there.
    // Keep `dialog` last.
    test::TemporarySettings settings;
    test::Scratch scratch;
    // Held by pointer because this and the current directory can be set up only after the
    // constructor's body has made the folders they refer to.
    std::unique_ptr<test::MountTable> mounts;
    std::unique_ptr<test::CurrentDirectory> current;
    QString stampBefore;
    std::unique_ptr<ViewerLocationDialog> dialog;
};

// Picks `drive` in the drive list with the arrow keys, as a user without a mouse does.
void pickDrive(toolkit::DriveList* list, const QString& drive)
{
    // findText gives -1 for a drive that is not listed. The check has to come before the loop,
    // which would otherwise press Up without ever reaching that index.
    const int target = list->findText(drive);
    QVERIFY2(target >= 0, qPrintable(drive));
    list->setFocus();
    // The index is read again after each key, so the list may take its time over a drive: with the
    // root at 0 and the second volume at 1, one Down is sent and the loop ends.
    while (list->currentIndex() != target) {
        QTest::keyClick(list, list->currentIndex() < target ? Qt::Key_Down : Qt::Key_Up);
        QTRY_VERIFY(!list->isAsking()); // each drive passed is looked at
    }
}

// Runs one choice of the form "open NAME" (double-click a folder), "click NAME" (a file)
// or "drive PATH" ("$" for the second volume).
void choose(const Fixture& fixture, const QString& step)
{
    // Everything after the first blank, so a name with blanks of its own stays whole: "click
    // VIEW.EXE" gives "VIEW.EXE".
    const QString what = step.section(' ', 1);
    if (step.startsWith("open "))
        test::doubleClickRow(fixture.dir1(), what);
    else if (step.startsWith("click "))
        test::clickRow(fixture.file1(), what);
    else if (step.startsWith("drive "))
        pickDrive(fixture.drive1(), what == "$" ? fixture.vol1() : what);
    else
        QFAIL(qPrintable("unknown step " + step));
}

} // namespace

// Each test builds its own Fixture, which also resets the ViewerPath in the shared
// launcherState(), so no test depends on the path another one left. Qt Test runs a slot once for
// each row that the slot of the same name ending in _data has filled in.
class TestViewerLocationDialog : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void layoutAsDesigned();
    void tabOrderAndFirstFocus();
    void loadShowsTheCurrentDirectory();
    void okAtOnceStoresTheCurrentDirectory();
    void choicesMakeTheViewerPath_data();
    void choicesMakeTheViewerPath();
    void cancelRestoresAndWritesNothing_data();
    void cancelRestoresAndWritesNothing();
    void fileAtTheRoot();
    void onlyMatchingFilesAndProgramsOffered();
    void enterPressesCancelUnlessOnOk_data();
    void enterPressesCancelUnlessOnOk();
    void escapeAndTitleBarClose();
    void openedFromTheMenuTwice();
    void okWithSettingsFileReadOnly();
    void unreadableFolder();
    void folderRemovedWhileShown();
    void cancelWhileALargeFolderFills();
    void currentDirectoryShownOverItsSubfolders_data();
    void currentDirectoryShownOverItsSubfolders();
};

void TestViewerLocationDialog::initTestCase()
{
    // Qt Test calls this slot before the others, so the application is set up before the first
    // dialog is made.
    setUpProgram(*qApp);
}

void TestViewerLocationDialog::layoutAsDesigned()
{
    Fixture fixture;
    fixture.open();
    ViewerLocationDialog* dialog = fixture.dialog.get();
    QCOMPARE(dialog->objectName(), QStringLiteral("Form2"));
    QCOMPARE(dialog->windowTitle(), QStringLiteral("DOLVU.EXEのPATHの設定"));
    // The layout in twips: the client area and where it opens, then each control's left,
    // top, width and height.
    QCOMPARE(dialog->size(), test::twips(5175, 3315));
    QCOMPARE(dialog->pos(), test::twipsPosition(2085, 2475));
    test::verifyFixedFrame(dialog, false);
    // The controls fit closely. Drive1 ends at 1080 + 315 = 1395, 45 twips above Dir1. File1
    // reaches down to 1080 + 1590 = 2670, past the buttons' top at 2640, but ends at 120 + 2295 =
    // 2415 across, left of the first button at 2880.
    test::verifyControls(dialog, {
                                     {"Dir1", test::twips(2520, 1440, 2535, 1155), 9.75, false},
                                     {"Drive1", test::twips(2520, 1080, 2535, 315), 9.75, false},
                                     {"Command1", test::twips(2880, 2640, 975, 615), 9.75, false},
                                     {"Command2", test::twips(4080, 2640, 975, 615), 9.75, false},
                                     {"Label1", test::twips(120, 480, 5055, 495), 9.75, false},
                                     {"File1", test::twips(120, 1080, 2295, 1590), 9.75, false},
                                     {"Label2", test::twips(120, 0, 5055, 375), 13.5, true},
                                 });
    for (const char* name : {"Dir1", "Drive1", "Command1", "Command2", "Label1", "File1", "Label2"})
        QCOMPARE(fixture.child<QWidget>(name)->palette().color(QPalette::Window), QColor(192, 192, 192));
    // The lists draw black on the form's grey.
    for (QWidget* list : {static_cast<QWidget*>(fixture.dir1()), static_cast<QWidget*>(fixture.file1())}) {
        // Item views paint their background from Base and their entries from Text, so the Window
        // colour checked above says nothing about how the lists look.
        QCOMPARE(list->palette().color(QPalette::Base), QColor(192, 192, 192));
        QCOMPARE(list->palette().color(QPalette::Text), QColor(0, 0, 0));
    }
    QCOMPARE(fixture.child<QLabel>("Label2")->text(), QStringLiteral("DOLVU.EXEのPATH"));
    QCOMPARE(fixture.ok()->text(), QStringLiteral("OK"));
    QCOMPARE(fixture.cancel()->text(), QStringLiteral("CANCEL"));
    // The default button is the one a dialog presses for an Enter that the focused control leaves
    // alone. The Enter tests further down rest on CANCEL having this role.
    QVERIFY(fixture.cancel()->isDefault());
    QVERIFY(!fixture.ok()->isDefault());
    // The pattern is in capitals, yet "setup.Exe" and "Viewer.exe" are offered too: matching
    // ignores case. Offering executables as well is what lets in programs without that extension,
    // such as dolvu.
    QCOMPARE(fixture.file1()->pattern(), QStringLiteral("*.EXE"));
    QVERIFY(fixture.file1()->executablesOffered());
    QCOMPARE(fixture.label1()->focusPolicy(), Qt::NoFocus);
    QCOMPARE(fixture.child<QLabel>("Label2")->focusPolicy(), Qt::NoFocus);
}

void TestViewerLocationDialog::tabOrderAndFirstFocus()
{
    Fixture fixture;
    fixture.open();
    // The focus arrives with the window's activation, and the loop below uses focusWidget()
    // without a null check, so it has to wait for this.
    QTRY_VERIFY(fixture.dir1()->hasFocus());
    QStringList order;
    // Six rounds for five stops. The name is noted before Tab is pressed, so the first entry is
    // the initial focus and the sixth shows that Tab wraps from File1 back to Dir1.
    for (int step = 0; step < 6; ++step) {
        order << QApplication::focusWidget()->objectName();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    }
    QCOMPARE(order, (QStringList{"Dir1", "Drive1", "Command1", "Command2", "File1", "Dir1"}));
}

void TestViewerLocationDialog::loadShowsTheCurrentDirectory()
{
    Fixture fixture;
    fixture.open();
    QCOMPARE(fixture.dir1()->path(), fixture.work());
    QCOMPARE(fixture.drive1()->drive(), QStringLiteral("/"));
    QCOMPARE(fixture.drive1()->drives(), (QStringList{"/", fixture.vol1()}));
    QCOMPARE(fixture.file1()->path(), fixture.work());
    // No file is selected at first, which is why the viewer path below is the folder with a slash
    // at its end.
    QCOMPARE(fixture.file1()->fileName(), QString());
    // The path configured before is shown nowhere: the lists' path is.
    QCOMPARE(launcherState().ViewerPath, fixture.work("/"));
    QCOMPARE(fixture.label1()->text(), fixture.work("/"));
    QVERIFY(fixture.settingsUntouched());
}

void TestViewerLocationDialog::okAtOnceStoresTheCurrentDirectory()
{
    Fixture fixture;
    fixture.open();
    QTest::mouseClick(fixture.ok(), Qt::LeftButton);
    QTRY_VERIFY(!fixture.dialog->isVisible()); // once the write is done
    QCOMPARE(fixture.dialog->result(), int(QDialog::Accepted));
    QCOMPARE(launcherState().ViewerPath, fixture.work("/"));
    QCOMPARE(ReadSetting("DOLVU", "PATH", "PVD.INI"), fixture.work("/"));
    // Storing PATH must leave the file's other sections as they were.
    QCOMPARE(ReadSetting("SEC1", "SECNAME", "PVD.INI"), QStringLiteral("kept"));
}

void TestViewerLocationDialog::choicesMakeTheViewerPath_data()
{
    // clang-format off
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QString>("path"); // "@" stands for the current directory, "$" for the second volume
    QTest::newRow("file in the current directory") << QStringList{"click VIEW.EXE"} << "@/VIEW.EXE";
    QTest::newRow("file in a subfolder") << QStringList{"open tools", "click Viewer.exe"} << "@/tools/Viewer.exe";
    QTest::newRow("native program in a subfolder") << QStringList{"open tools", "click dolvu"} << "@/tools/dolvu";
    QTest::newRow("another file after the first") << QStringList{"click VIEW.EXE", "click setup.Exe"} << "@/setup.Exe";
    // The file name goes when the folder changes: the result is "@/other/", not
    // "@/other/VIEW.EXE".
    QTest::newRow("opening a folder drops the selection") << QStringList{"click VIEW.EXE", "open other"} << "@/other/";
    // The directory list shows the folders above the current one as well, so double-clicking
    // "work" from inside tools leads back up.
    QTest::newRow("back up the chain") << QStringList{"open tools", "click dolvu", "open work"} << "@/";
    QTest::newRow("another drive at its root") << QStringList{"drive $"} << "$/";
    QTest::newRow("file at another drive's root") << QStringList{"drive $", "click top.exe"} << "$/top.exe";
    // A drive remembers its folder but not the file selected there: dolvu was clicked in tools,
    // and coming back gives "@/tools/" alone.
    QTest::newRow("back on the first drive, where it was")
        << QStringList{"open tools", "click dolvu", "drive $", "drive /"} << "@/tools/";
    // The second "drive $" has to land in sub again by itself, since tool.exe exists there and not
    // at the volume's root.
    QTest::newRow("each drive where it was left")
        << QStringList{"drive $", "open sub", "drive /", "drive $", "click tool.exe"} << "$/sub/tool.exe";
    // clang-format on
}

void TestViewerLocationDialog::choicesMakeTheViewerPath()
{
    QFETCH(QStringList, steps);
    QFETCH(QString, path);
    Fixture fixture;
    // The table cannot hold real paths, because the scratch folder is made only with the Fixture.
    // Here "$/sub/tool.exe" becomes the second volume's path followed by "/sub/tool.exe".
    path.replace("@", fixture.work()).replace("$", fixture.vol1());
    fixture.open();
    for (const QString& step : steps) {
        choose(fixture, step);
        // While the dialog is open, ViewerPath is what Label1 shows.
        QCOMPARE(fixture.label1()->text(), launcherState().ViewerPath);
    }
    QCOMPARE(launcherState().ViewerPath, path);
    // Choosing changes the path in memory only. The file is written on OK, so it must still be as
    // it was at this point.
    QVERIFY(fixture.settingsUntouched());

    QTest::mouseClick(fixture.ok(), Qt::LeftButton);
    QTRY_VERIFY(!fixture.dialog->isVisible()); // once the write is done
    QCOMPARE(launcherState().ViewerPath, path);
    QCOMPARE(ReadSetting("DOLVU", "PATH", "PVD.INI"), path);
}

void TestViewerLocationDialog::cancelRestoresAndWritesNothing_data()
{
    // clang-format off
    QTest::addColumn<QStringList>("steps");
    QTest::newRow("no choice") << QStringList{};
    QTest::newRow("a file") << QStringList{"click VIEW.EXE"};
    // Ten choices, so that CANCEL has to go back to the path from before the dialog opened and not
    // merely to the one before the last step.
    QTest::newRow("folders, files and drives")
        << QStringList{"open tools",     "click dolvu", "click Viewer.exe", "drive $",    "open sub",
                       "click tool.exe", "drive /",     "open work",        "open other", "click OTHER.EXE"};
    // clang-format on
}

void TestViewerLocationDialog::cancelRestoresAndWritesNothing()
{
    QFETCH(QStringList, steps);
    Fixture fixture;
    fixture.open();
    for (const QString& step : steps)
        choose(fixture, step);
    QTest::mouseClick(fixture.cancel(), Qt::LeftButton);
    // Checked without waiting, unlike after OK: CANCEL has no write to wait for, so the dialog is
    // hidden by the time the click returns.
    QVERIFY(!fixture.dialog->isVisible());
    QCOMPARE(fixture.dialog->result(), int(QDialog::Rejected));
    QCOMPARE(launcherState().ViewerPath, loadedViewerPath);
    QVERIFY(fixture.settingsUntouched());
}

void TestViewerLocationDialog::fileAtTheRoot()
{
    Fixture fixture;
    fixture.open();
    // The root itself, as the lists show it once the user has climbed there.
    fixture.dir1()->setPath("/.");
    // "/." comes back as plain "/". The root already ends in a slash, so the viewer path gets no
    // second one: "/" here and "/" plus the name for a file, never "//".
    QCOMPARE(fixture.file1()->path(), QStringLiteral("/"));
    QCOMPARE(fixture.label1()->text(), QStringLiteral("/"));
    QCOMPARE(launcherState().ViewerPath, QStringLiteral("/"));
    // A list that is still filling may have no rows yet, and the test below would then be skipped
    // although there are programs to click.
    fixture.waitFilled();
    if (fixture.file1()->model()->rowCount() > 0) { // whatever programs the machine keeps there
        const QString name = test::shownTexts(fixture.file1()).first();
        test::clickRow(fixture.file1(), name);
        QCOMPARE(launcherState().ViewerPath, "/" + name);
    }
}

void TestViewerLocationDialog::onlyMatchingFilesAndProgramsOffered()
{
    Fixture fixture;
    fixture.open();
    // The order ignores case: by character code the capital V would come before the small s.
    // notes.txt is left out, being neither a match for the pattern nor an executable.
    QCOMPARE(test::shownTexts(fixture.file1()), (QStringList{"setup.Exe", "VIEW.EXE"}));
    test::doubleClickRow(fixture.dir1(), "tools");
    fixture.waitFilled();
    // dolvu and run.sh are here as executables and Viewer.exe through the pattern. readme.txt is
    // neither.
    QCOMPARE(test::shownTexts(fixture.file1()), (QStringList{"dolvu", "run.sh", "Viewer.exe"}));
}

void TestViewerLocationDialog::enterPressesCancelUnlessOnOk_data()
{
    // clang-format off
    QTest::addColumn<QString>("focus");
    QTest::addColumn<int>("key");
    QTest::addColumn<bool>("pressesOk");
    QTest::newRow("Enter in the directory list") << "Dir1" << int(Qt::Key_Return) << false;
    // Qt reports the main Enter key as Key_Return and the keypad's as Key_Enter, two different
    // codes, so a dialog that handles one need not handle the other.
    QTest::newRow("keypad Enter in the directory list") << "Dir1" << int(Qt::Key_Enter) << false;
    QTest::newRow("Enter in the drive list") << "Drive1" << int(Qt::Key_Return) << false;
    QTest::newRow("Enter in the file list") << "File1" << int(Qt::Key_Return) << false;
    QTest::newRow("Enter on CANCEL") << "Command2" << int(Qt::Key_Return) << false;
    QTest::newRow("Enter on OK") << "Command1" << int(Qt::Key_Return) << true;
    QTest::newRow("keypad Enter on OK") << "Command1" << int(Qt::Key_Enter) << true;
    // clang-format on
}

void TestViewerLocationDialog::enterPressesCancelUnlessOnOk()
{
    QFETCH(QString, focus);
    QFETCH(int, key);
    QFETCH(bool, pressesOk);
    Fixture fixture;
    fixture.open();
    // A file is chosen first so that the two outcomes differ: OK keeps and stores VIEW.EXE, CANCEL
    // brings back the loaded path.
    choose(fixture, "click VIEW.EXE");
    QWidget* target = fixture.dialog->findChild<QWidget*>(focus);
    target->setFocus();
    QTRY_VERIFY(target->hasFocus());
    // An Enter from a real keypad carries the keypad modifier, so it is sent along with that key.
    QTest::keyClick(target, Qt::Key(key), key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
    // Waiting serves both cases, because OK hides the dialog only after its write.
    QTRY_VERIFY(!fixture.dialog->isVisible());
    if (pressesOk) {
        QCOMPARE(launcherState().ViewerPath, fixture.work("/VIEW.EXE"));
        QCOMPARE(ReadSetting("DOLVU", "PATH", "PVD.INI"), fixture.work("/VIEW.EXE"));
    } else {
        QCOMPARE(launcherState().ViewerPath, loadedViewerPath);
        QVERIFY(fixture.settingsUntouched());
    }
}

void TestViewerLocationDialog::escapeAndTitleBarClose()
{
    Fixture fixture;
    fixture.open();
    choose(fixture, "open tools");
    choose(fixture, "click dolvu");
    // A QDialog normally closes on Escape. This one has to ignore the key and stay open.
    QTest::keyClick(fixture.dir1(), Qt::Key_Escape);
    QVERIFY(fixture.dialog->isVisible());

    // Closing from the title bar runs neither OK nor CANCEL: the last path chosen stays.
    fixture.dialog->close();
    QVERIFY(!fixture.dialog->isVisible());
    QCOMPARE(launcherState().ViewerPath, fixture.work("/tools/dolvu"));
    QVERIFY(fixture.settingsUntouched());
}

void TestViewerLocationDialog::openedFromTheMenuTwice()
{
    Fixture fixture;
    // Comes before the window is made, so that the window starts from a loaded state and not from
    // what the fixture or an earlier test put there.
    LoadLauncherState(launcherState());
    MainWindow window;
    QVERIFY(test::showActive(&window));

    QString firstStart;
    // Has to be registered before the key press: the modal dialog runs and closes inside that
    // call. What it shows is copied out and compared afterwards, since a failed check in here
    // would leave only the lambda, not the test.
    test::onNextModal([&](QWidget* modal) {
        firstStart = modal->findChild<toolkit::DirectoryList*>("Dir1")->path();
        test::doubleClickRow(modal->findChild<toolkit::DirectoryList*>("Dir1"), "tools");
        test::clickRow(modal->findChild<toolkit::FileList*>("File1"), "dolvu");
        modal->findChild<QPushButton*>("Command1")->click();
    });
    QTest::keyClick(&window, Qt::Key_I, Qt::ControlModifier);
    QVERIFY(test::modalActionsDone());
    QCOMPARE(firstStart, fixture.work());
    QCOMPARE(launcherState().ViewerPath, fixture.work("/tools/dolvu"));
    QCOMPARE(ReadSetting("DOLVU", "PATH", "PVD.INI"), fixture.work("/tools/dolvu"));

    // The second opening starts again at the program's current directory, not where the
    // first one ended, and its CANCEL restores what the first one's OK stored.
    QString secondStart;
    QString secondLabel;
    QString secondFile;
    test::onNextModal([&](QWidget* modal) {
        secondStart = modal->findChild<toolkit::DirectoryList*>("Dir1")->path();
        secondLabel = modal->findChild<QLabel*>("Label1")->text();
        secondFile = modal->findChild<toolkit::FileList*>("File1")->path();
        // Changes the viewer path, so that CANCEL has something to undo.
        test::doubleClickRow(modal->findChild<toolkit::DirectoryList*>("Dir1"), "other");
        modal->findChild<QPushButton*>("Command2")->click();
    });
    // The first opening came through Ctrl+I; this one triggers the menu action directly.
    window.findChild<QAction*>("set1")->trigger();
    QVERIFY(test::modalActionsDone());
    QCOMPARE(secondStart, fixture.work());
    QCOMPARE(secondFile, fixture.work());
    QCOMPARE(secondLabel, fixture.work("/"));
    QCOMPARE(launcherState().ViewerPath, fixture.work("/tools/dolvu"));
}

void TestViewerLocationDialog::okWithSettingsFileReadOnly()
{
    Fixture fixture;
    // A viewer that writes down the data file it was started with.
    const QString started = fixture.scratch.path("started");
    QFile viewer(fixture.work("/tools/viewer.sh"));
    QVERIFY(viewer.open(QIODevice::WriteOnly));
    viewer.write("#!/bin/sh\nprintf '%s\\n' \"$1\" > '" + QFile::encodeName(started) + "'\n");
    // Closing flushes the script to disk. It also has to happen before the viewer is started,
    // because Linux refuses to run a file that is open for writing.
    viewer.close();
    // Without the execute permission the file list would not offer viewer.sh, whose name does not
    // match *.EXE.
    QVERIFY(viewer.setPermissions(viewer.permissions() | QFile::ExeOwner));
    // Without its owner's write bit the file is read-only for root as well.
    QVERIFY(QFile::setPermissions(fixture.settings.filePath(), QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
    // Taken again after the permission change, so that settingsUntouched() compares with the file
    // as the program finds it.
    fixture.stampBefore = test::fileStamp(fixture.settings.filePath());
    LoadLauncherState(launcherState());
    MainWindow window;
    QVERIFY(test::showActive(&window));

    // Lives to the end of the test, so the last check also covers messages that EXECUTE might
    // bring up.
    test::MessageRecorder recorder;
    bool closed = false;
    test::onNextModal([&](QWidget* modal) {
        test::doubleClickRow(modal->findChild<toolkit::DirectoryList*>("Dir1"), "tools");
        test::clickRow(modal->findChild<toolkit::FileList*>("File1"), "viewer.sh");
        modal->findChild<QPushButton*>("Command1")->click();
        // The wait has to run in here, while the dialog is still up. Its outcome is kept in
        // `closed` and checked once the test has control again.
        closed = QTest::qWaitFor([&] { return !modal->isVisible(); }, test::eventWaitMs); // once the write is done
    });
    QTest::keyClick(&window, Qt::Key_I, Qt::ControlModifier);
    QVERIFY(test::modalActionsDone());
    QVERIFY(closed); // the failure is reported and the dialog closes all the same
    QCOMPARE(recorder.headlines(), QStringList{"INIファイルが書き込めません"});
    QCOMPARE(recorder.messages().first().icon, QMessageBox::Warning);
    QCOMPARE(recorder.messages().first().title, QStringLiteral("PVD"));
    QCOMPARE(launcherState().ViewerPath, fixture.work("/tools/viewer.sh"));
    QVERIFY(fixture.settingsUntouched());

    // EXECUTE starts the new path, which only the settings file lacks.
    window.findChild<toolkit::DropDownList*>("Combo1")->setListIndex(0);
    QTest::mouseClick(window.findChild<QPushButton*>("Command1"), Qt::LeftButton);
    // Gives an empty array until the viewer has made its file, so the comparison below simply
    // tries again until the line is there.
    const auto record = [&] {
        QFile file(started);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    QTRY_COMPARE(record(), QByteArray("/data/SET1.LZH\n"));
    // Still the one headline from the dialog: starting the viewer has added no second warning.
    QCOMPARE(recorder.headlines(), QStringList{"INIファイルが書き込めません"});
}

void TestViewerLocationDialog::unreadableFolder()
{
    Fixture fixture;
    // The folder holds a subfolder and a program, so the empty lists below are the result of the
    // denial and not of an empty folder.
    test::makeTree(fixture.work(), {"locked/inner/", "locked/x.exe"});
    fixture.mounts->system.denyFolder(QFile::encodeName(fixture.work("/locked")));
    fixture.open();
    test::doubleClickRow(fixture.dir1(), "locked");
    QCOMPARE(fixture.dir1()->path(), fixture.work("/locked"));
    fixture.waitFilled();
    QCOMPARE(test::subdirectories(fixture.dir1()), QStringList());
    QCOMPARE(fixture.file1()->model()->rowCount(), 0);
    // The path follows the folder even when nothing in it can be read.
    QCOMPARE(fixture.label1()->text(), fixture.work("/locked/"));
    // The way out stays open: the parent is still a row in the directory list, and choosing there
    // works as before.
    test::doubleClickRow(fixture.dir1(), "work");
    choose(fixture, "click VIEW.EXE");
    QCOMPARE(launcherState().ViewerPath, fixture.work("/VIEW.EXE"));
}

void TestViewerLocationDialog::folderRemovedWhileShown()
{
    Fixture fixture;
    fixture.open();
    choose(fixture, "open other");
    choose(fixture, "click OTHER.EXE");
    QVERIFY(QDir(fixture.work("/other")).removeRecursively());
    // The lists fall back to the parent, and the path with them.
    QTRY_COMPARE(fixture.label1()->text(), fixture.work("/"));
    // Compared without waiting, as the label, the viewer path and the directory list have to
    // change together.
    QCOMPARE(launcherState().ViewerPath, fixture.work("/"));
    QCOMPARE(fixture.dir1()->path(), fixture.work());
    fixture.waitFilled();
    QCOMPARE(test::shownTexts(fixture.file1()), (QStringList{"setup.Exe", "VIEW.EXE"}));
    // The selected OTHER.EXE went with its folder and must not be carried over to the parent,
    // where no such file exists.
    QCOMPARE(fixture.file1()->fileName(), QString());
}

// CANCEL pressed while the file list still reads a folder of 20,000 files: the dialog
// answers at once, puts the viewer path back and closes; the read is dropped with it.
void TestViewerLocationDialog::cancelWhileALargeFolderFills()
{
    Fixture fixture;
    test::makeTree(fixture.scratch.root, {"work/many/"});
    const QByteArray many = QFile::encodeName(fixture.work("/many/"));
    for (int i = 0; i < 20000; ++i) {
        // Creates empty files prog0.exe to prog19999.exe, names that all match the list's pattern.
        // Each descriptor is closed at once, so the loop never holds more than one.
        const int fd = ::open(many + "prog" + QByteArray::number(i) + ".exe", O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
        QVERIFY(fd >= 0);
        ::close(fd);
    }
    // Replaces the fixture's current directory for this test. Being declared after the fixture it
    // is destroyed first, while the folder still exists.
    const test::CurrentDirectory current(fixture.work("/many"));
    // open() is not used here because it waits until the lists are filled, and the read would be
    // over before CANCEL is pressed.
    fixture.dialog = std::make_unique<ViewerLocationDialog>();
    fixture.dialog->show();
    QVERIFY(fixture.file1()->isFilling());
    // Noted at the click itself. It proves that the press was handled during the read, which the
    // closed dialog alone would not show.
    bool fillingWhenPressed = false;
    QObject::connect(fixture.cancel(), &QPushButton::clicked, fixture.dialog.get(),
                     [&] { fillingWhenPressed = fixture.file1()->isFilling(); });
    // Posted now, the press and release wait behind nothing the read hands back.
    const QPoint centre = fixture.cancel()->rect().center();
    const QPoint global = fixture.cancel()->mapToGlobal(centre);
    // postEvent takes ownership of the event, so it has to be allocated with new and is not
    // deleted here.
    QCoreApplication::postEvent(fixture.cancel(), new QMouseEvent(QEvent::MouseButtonPress, centre, global,
                                                                  Qt::LeftButton, Qt::LeftButton, Qt::NoModifier));
    // On release the left button is still the one that caused the event, but it no longer counts
    // among the buttons held down, hence NoButton.
    QCoreApplication::postEvent(fixture.cancel(), new QMouseEvent(QEvent::MouseButtonRelease, centre, global,
                                                                  Qt::LeftButton, Qt::NoButton, Qt::NoModifier));
    QTRY_VERIFY(!fixture.dialog->isVisible());
    QVERIFY(fillingWhenPressed);
    QCOMPARE(fixture.dialog->result(), int(QDialog::Rejected));
    QCOMPARE(launcherState().ViewerPath, loadedViewerPath);
    fixture.dialog.reset(); // while its read may still run
    QCOMPARE(test::fileStamp(fixture.settings.filePath()), fixture.stampBefore);
}

void TestViewerLocationDialog::currentDirectoryShownOverItsSubfolders_data()
{
    QTest::addColumn<QString>("opened"); // the folder double-clicked once the dialog is open, if any
    QTest::newRow("the dialog opened in it") << "";
    QTest::newRow("double-clicked in the dialog") << "d";
}

// A folder deep down, its chain more than the directory list shows at once, with 30
// subfolders: the list shows it under its parent, its first subfolders under it.
void TestViewerLocationDialog::currentDirectoryShownOverItsSubfolders()
{
    QFETCH(QString, opened);
    Fixture fixture;
    QStringList subfolders;
    // Padded to two digits, s01 to s30, so that order by name is order by number and s01 is the
    // first subfolder.
    for (int i = 1; i <= 30; ++i)
        subfolders << QString("work/deep/a/b/c/d/s%1/").arg(i, 2, 10, QChar('0'));
    test::makeTree(fixture.scratch.root, subfolders);
    const QString deep = fixture.work("/deep/a/b/c/d");
    // The first row starts in d itself. The second starts in its parent c and reaches d by a
    // double-click, so both must pass the same checks below.
    const test::CurrentDirectory current(opened.isEmpty() ? deep : fixture.work("/deep/a/b/c"));
    fixture.open();
    if (!opened.isEmpty()) {
        test::doubleClickRow(fixture.dir1(), opened);
        fixture.waitFilled();
    }
    QCOMPARE(fixture.dir1()->path(), deep);
    QCOMPARE(fixture.dir1()->currentIndex(), test::rowNamed(fixture.dir1(), "d"));
    QVERIFY(test::rowsShownWhole(fixture.dir1()).contains(test::rowNamed(fixture.dir1(), "s01").row()));
    QVERIFY(test::currentRowUnderItsParent(fixture.dir1()));
}

// Supplies main() with a QApplication and runs the slots. The class is declared in a .cpp file, so
// its generated meta-object code has to be included below.
QTEST_MAIN(TestViewerLocationDialog)
#include "test_viewer_location_dialog.moc"
