// EXECUTE with a Windows viewer and with paths in Windows form, in the real main window:
// a Wine prefix made of real folders and links, the recording viewer standing in for
// `wine` on PATH, and a catalogue loaded from the settings file as Windows wrote it.
#include "test_support.h"
#include "viewer_record.h"

#include "dialogs/registration_dialog.h"
#include "dialogs/viewer_location_dialog.h"
#include "fault_injecting_system.h"
#include "folder_tree.h"
#include "launching/program_start.h"
#include "launching/viewer_launch.h"
#include "launching/viewer_start.h"
#include "launching/wine_prefix.h"
#include "main_window/main_window.h"
#include "program/application_setup.h"
#include "settings/launcher_state.h"
#include "toolkit/directory_list.h"
#include "toolkit/drive_list.h"
#include "toolkit/drop_down_list.h"
#include "toolkit/file_chooser.h"
#include "toolkit/file_list.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>

#include <chrono>
#include <memory>
#include <thread>

namespace {

const QString outOfMemory = "メモリ不足です。";
const QString notFound = "DOLVU.EXEがみつかりません。 正しく設定してください。";
const QString pathNotFound = "DOLVU.EXEのパスが正しく設定されていません。";
const QString needsWine =
    "DOLVU.EXEはWindowsのプログラムです。\nWineをインストールしてください。\nsudo apt install wine";
const QString needsDosBox =
    "DOLVU.EXEはDOSのプログラムです。\nDOSBoxをインストールしてください。\nsudo apt install dosbox";
const QString relativePrefix = "WINEPREFIXが絶対パスではありません。\n正しく設定してください。";

// Where a row's texts name the scratch folder: "@" in Linux form, "%" in Windows form
// (backslashes), "<recorder>" for the recording viewer.
QString expand(QString text, const QString& root)
{
    text.replace("<recorder>", test::recordingViewer());
    // replace() changes its string in place, hence the copy of root. With the root /tmp/t,
    // "Z:%\elsewhere\x.lzh" becomes "Z:\tmp\t\elsewhere\x.lzh", and "@/bin" becomes "/tmp/t/bin".
    text.replace("%", QString(root).replace('/', '\\'));
    return text.replace("@", root);
}

// The place where init() puts the recording viewer under the name `wine`. execute() compares the
// started program with it to tell a run through Wine from a native one.
QString wine(const QString& root)
{
    return root + "/bin/wine";
}

} // namespace

class TestWineLaunching : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void execute_data();
    void execute();
    void windowsViewerWithoutTheJapaneseLocale();
    void wineLoadersAreTheOnesWineRuns_data();
    void wineLoadersAreTheOnesWineRuns();
    void busyCursorWhileAStartIsUnderWay();
    void windowsViewerKeepsWineReady_data();
    void windowsViewerKeepsWineReady();
    void listsOfferThePrefixDrives_data();
    void listsOfferThePrefixDrives();
    void chosenPrefixDriveStaysWhenTheDrivesChange();
    void prefixDrivesAskedOnceAtATime();
    void prefixDriveThatDoesNotAnswerHidesOnlyItself();
    void prefixDriveShownAsWindowsShowsIt();
    void dialogOpenedOnAPrefixDrive();
    void filesOnAPrefixDriveAreNamedInWindowsForm_data();
    void filesOnAPrefixDriveAreNamedInWindowsForm();

private:
    QString path(const QString& name) const { return m_settings->root() + "/" + name; }
    // A file with the headers of a Windows program: "MZ", at 0x3C the offset of "PE\0\0" (or
    // of another signature). A 64-bit one: machine 0x8664, optional header magic 0x20b.
    bool makeWindowsProgram(const QString& name, bool executable, char peOffset = 0x40,
                            const QByteArray& signature = QByteArray("PE\0\0", 4)) const
    {
        QByteArray image(0x80, '\0');
        image.replace(0, 2, "MZ");
        image[0x04] = 1; // one page
        image[0x08] = 4; // a header of four paragraphs
        image[0x3C] = peOffset;
        image.replace(0x40, 4, signature);
        image[0x44] = char(0x64);
        image[0x45] = char(0x86);
        image[0x58] = 0x0b;
        image[0x59] = 0x02;
        return QDir().mkpath(QFileInfo(path(name)).path()) && test::writeFile(path(name), image, executable);
    }
    bool makeFile(const QString& name) const
    {
        return QDir().mkpath(QFileInfo(path(name)).path()) && test::writeFile(path(name), "data\n", false);
    }
    bool copyRecorder(const QString& name) const
    {
        return QDir().mkpath(QFileInfo(path(name)).path()) && QFile::copy(test::recordingViewer(), path(name));
    }
    bool link(const QString& target, const QString& name) const
    {
        return QDir().mkpath(QFileInfo(path(name)).path()) && QFile::link(target, path(name));
    }

    // Owns the settings and the scratch folder of the current test. It is a pointer so that init()
    // can make a new one for each data row and cleanup() can drop it.
    std::unique_ptr<test::TemporarySettings> m_settings;
    // The tests change the process's current folder; cleanup() goes back to this one.
    QString m_previousFolder;
};

void TestWineLaunching::initTestCase()
{
    setUpProgram(*qApp);
}

void TestWineLaunching::init()
{
    m_settings = std::make_unique<test::TemporarySettings>();
    m_previousFolder = QDir::currentPath();
    QVERIFY(QDir().mkpath(path("work")));

    // A prefix as Wine makes it, plus a drive D: linked by an absolute path and a share,
    // and a drive E: whose folder is gone.
    QVERIFY(link("../drive_c", "prefix/dosdevices/c:"));
    QVERIFY(link(path("gone"), "prefix/dosdevices/e:"));
    QVERIFY(link(path("media"), "prefix/dosdevices/d:"));
    QVERIFY(link("/", "prefix/dosdevices/z:"));
    QVERIFY(link(path("shared"), "prefix/dosdevices/unc/Server/Share"));
    QVERIFY(makeWindowsProgram("prefix/drive_c/dolvu/Dolvu.exe", true));
    QVERIFY(makeWindowsProgram("prefix/drive_c/dolvu/Locked.exe", false));
    QVERIFY(makeWindowsProgram("prefix/drive_c/Program Files/DOLVU $(touch marker1)/DOLVU.EXE", true));
    QVERIFY(makeFile("prefix/drive_c/dolvu/data/Set1.lzh"));
    QVERIFY(makeFile("prefix/drive_c/dolvu/readme.txt"));
    QVERIFY(test::writeFile(path("prefix/drive_c/dolvu/notes.exe"), "MZ is where the notes begin.\n", true));
    QVERIFY(makeWindowsProgram("prefix/drive_c/dolvu/dos.exe", true, 0x44));
    QVERIFY(makeWindowsProgram("prefix/drive_c/dolvu/pe1.exe", true, 0x40, QByteArray("PE\0\1", 4)));
    QVERIFY(copyRecorder("prefix/drive_c/bin/viewer"));
    QVERIFY(QDir().mkpath(path("prefix/drive_c/tools")));
    QVERIFY(test::writeFile(path("prefix/drive_c/tools/VIEWER.EXE"),
                            "#!/bin/sh\nexec '" + QFile::encodeName(test::recordingViewer()) + "' \"$@\"\n", true));
    QVERIFY(makeFile("media/Disc/x.lzh"));
    QVERIFY(makeFile("shared/Sets/s.lzh"));
    QVERIFY(makeFile("elsewhere/my data; touch marker2/a b.lzh"));
    // A prefix that Wine has not set up yet: drive_c only, no dosdevices/.
    QVERIFY(makeWindowsProgram("fresh/drive_c/DOLVU/DOLVU.EXE", true));
    QVERIFY(makeFile("fresh/drive_c/DOLVU/DATA/SET1.LZH"));
    // A prefix whose root folder is no drive.
    QVERIFY(link("../drive_c", "noroot/dosdevices/c:"));
    QVERIFY(makeWindowsProgram("noroot/drive_c/dolvu/Dolvu.exe", true));
    // ~/.wine when WINEPREFIX is unset.
    QVERIFY(link(path("prefix"), "home/.wine"));

    // What answers to `wine`: the recording viewer, a file without execute permission, or nothing.
    QVERIFY(copyRecorder("bin/wine"));
    QVERIFY(makeFile("plainwine/wine"));
    QVERIFY(QDir().mkpath(path("nowine")));
}

void TestWineLaunching::cleanup()
{
    // Runs after a failed row too, so the next one starts from the same folder. The scratch folder
    // is left before its owner is dropped.
    QDir::setCurrent(m_previousFolder);
    m_settings.reset();
}

void TestWineLaunching::execute_data()
{
    // clang-format off
    QTest::addColumn<QString>("prefix");     // WINEPREFIX under "@", "~" for it unset and HOME=@/home, "=" + a relative one
    QTest::addColumn<QString>("searchPath"); // PATH
    QTest::addColumn<QString>("viewer");     // the settings file's PATH
    QTest::addColumn<QString>("dataFile");   // its 1b of SEC1
    QTest::addColumn<QString>("program");    // argv[0] of what starts, "" when nothing does
    // For Wine: the starter, the viewer's Windows path, its command line and the show mode.
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("folder");     // where it starts, "" for the launcher's folder
    QTest::addColumn<QStringList>("messages");

    const QString wine = "@/bin/wine";
    const QString dolvu = "@/prefix/drive_c/dolvu/Dolvu.exe";
    const QString dolvuFolder = "@/prefix/drive_c/dolvu";
    const QString windowsDolvu = "C:\\dolvu\\Dolvu.exe";
    const QString windowsSet = "C:\\DOLVU\\DATA\\SET1.LZH";
    const auto throughWine = [](const QString& application, const QString& commandLine) {
        return QStringList{"<starter>", application, commandLine, "9"};
    };

    QTest::newRow("Windows viewer, Linux data file on drive C")
        << "prefix" << "@/bin" << dolvu << "@/prefix/drive_c/dolvu/data/Set1.lzh"
        << wine << throughWine(windowsDolvu, "C:\\dolvu\\Dolvu.exe C:\\dolvu\\data\\Set1.lzh") << dolvuFolder
        << QStringList{};
    QTest::newRow("Windows viewer, Linux data file on no drive but Z")
        << "prefix" << "@/bin" << dolvu << "@/elsewhere/x.lzh"
        << wine << throughWine(windowsDolvu, "C:\\dolvu\\Dolvu.exe Z:%\\elsewhere\\x.lzh") << dolvuFolder
        << QStringList{};
    QTest::newRow("Windows viewer, the deepest drive holding the data file names it")
        << "prefix" << "@/bin" << dolvu << "@/media/Disc/x.lzh"
        << wine << throughWine(windowsDolvu, "C:\\dolvu\\Dolvu.exe D:\\Disc\\x.lzh") << dolvuFolder << QStringList{};
    QTest::newRow("Windows viewer, relative Linux data file from the launcher's folder")
        << "prefix" << "@/bin" << dolvu << "../media/./Disc/x.lzh"
        << wine << throughWine(windowsDolvu, "C:\\dolvu\\Dolvu.exe Z:%\\media\\Disc\\x.lzh") << dolvuFolder
        << QStringList{};
    QTest::newRow("Windows viewer, Windows-form data file as it stands")
        << "prefix" << "@/bin" << dolvu << "c:/Dolvu\\data\\NOT THERE.LZH"
        << wine << throughWine(windowsDolvu, "C:\\dolvu\\Dolvu.exe c:/Dolvu\\data\\NOT THERE.LZH") << dolvuFolder
        << QStringList{};
    QTest::newRow("Windows viewer, network data file as it stands")
        << "prefix" << "@/bin" << dolvu << "\\\\server\\share\\Sets\\s.lzh"
        << wine << throughWine(windowsDolvu, "C:\\dolvu\\Dolvu.exe \\\\server\\share\\Sets\\s.lzh") << dolvuFolder
        << QStringList{};
    QTest::newRow("Windows viewer, wine found through a relative PATH folder")
        << "prefix" << "../bin" << dolvu << "" << "@/work/../bin/wine"
        << throughWine(windowsDolvu, "C:\\dolvu\\Dolvu.exe ") << dolvuFolder << QStringList{};
    QTest::newRow("Windows viewer, empty data file leaves the blank alone")
        << "prefix" << "@/bin" << dolvu << "" << wine << throughWine(windowsDolvu, "C:\\dolvu\\Dolvu.exe ")
        << dolvuFolder << QStringList{};
    QTest::newRow("Windows viewer, blanks and shell characters in both paths")
        << "prefix" << "@/bin" << "@/prefix/drive_c/Program Files/DOLVU $(touch marker1)/DOLVU.EXE"
        << "@/elsewhere/my data; touch marker2/a b.lzh"
        << wine << throughWine("C:\\Program Files\\DOLVU $(touch marker1)\\DOLVU.EXE",
                               "\"C:\\Program Files\\DOLVU $(touch marker1)\\DOLVU.EXE\" "
                               "Z:%\\elsewhere\\my data; touch marker2\\a b.lzh")
        << "@/prefix/drive_c/Program Files/DOLVU $(touch marker1)" << QStringList{};
    QTest::newRow("Windows viewer without execute permission runs through Wine")
        << "prefix" << "@/bin" << "@/prefix/drive_c/dolvu/Locked.exe" << ""
        << wine << throughWine("C:\\dolvu\\Locked.exe", "C:\\dolvu\\Locked.exe ") << dolvuFolder << QStringList{};

    QTest::newRow("catalogue from Windows: both in Windows form, letter case as Windows wrote it")
        << "prefix" << "@/bin" << "C:\\DOLVU\\DOLVU.EXE" << windowsSet
        << wine << throughWine(windowsDolvu, "C:\\DOLVU\\DOLVU.EXE " + windowsSet) << dolvuFolder << QStringList{};
    QTest::newRow("Windows-form viewer in lower case with slashes")
        << "prefix" << "@/bin" << "c:/dolvu/dolvu.exe" << "" << wine
        << throughWine(windowsDolvu, "c:/dolvu/dolvu.exe ") << dolvuFolder << QStringList{};
    QTest::newRow("Windows-form viewer with . and ..")
        << "prefix" << "@/bin" << "C:\\..\\DOLVU\\.\\DATA\\..\\DOLVU.EXE" << ""
        << wine << throughWine(windowsDolvu, "C:\\..\\DOLVU\\.\\DATA\\..\\DOLVU.EXE ") << dolvuFolder
        << QStringList{};
    QTest::newRow("prefix unset is ~/.wine")
        << "~" << "@/bin" << "C:\\DOLVU\\DOLVU.EXE" << "@/home/.wine/drive_c/dolvu/data/Set1.lzh"
        << "@/bin/wine" << throughWine(windowsDolvu, "C:\\DOLVU\\DOLVU.EXE C:\\dolvu\\data\\Set1.lzh")
        << "@/home/.wine/drive_c/dolvu" << QStringList{};
    QTest::newRow("prefix not set up by Wine yet has drive C and Z")
        << "fresh" << "@/bin" << "c:\\dolvu\\dolvu.exe" << "@/fresh/drive_c/DOLVU/DATA/SET1.LZH"
        << wine << throughWine("C:\\DOLVU\\DOLVU.EXE", "c:\\dolvu\\dolvu.exe C:\\DOLVU\\DATA\\SET1.LZH")
        << "@/fresh/drive_c/DOLVU" << QStringList{};
    QTest::newRow("prefix with no drive at the root folder gives Wine's form for other paths")
        << "noroot" << "@/bin" << "C:\\DOLVU\\DOLVU.EXE" << "@/elsewhere/x.lzh"
        << wine << throughWine(windowsDolvu, "C:\\DOLVU\\DOLVU.EXE \\\\?\\unix%\\elsewhere\\x.lzh")
        << "@/noroot/drive_c/dolvu" << QStringList{};

    QTest::newRow("native viewer, Windows-form data file gets its Linux path")
        << "prefix" << "@/bin" << "@/prefix/drive_c/bin/viewer" << windowsSet
        << "@/prefix/drive_c/bin/viewer" << QStringList{"@/prefix/drive_c/dolvu/data/Set1.lzh"} << ""
        << QStringList{};
    QTest::newRow("native viewer in Windows form, data file on drive D")
        << "prefix" << "@/bin" << "C:\\BIN\\VIEWER" << "d:\\disc\\X.LZH"
        << "@/prefix/drive_c/bin/viewer" << QStringList{"@/media/Disc/x.lzh"} << "" << QStringList{};
    QTest::newRow("native viewer, network data file through its share")
        << "prefix" << "@/bin" << "C:\\BIN\\VIEWER" << "\\\\SERVER\\share\\sets\\S.LZH"
        << "@/prefix/drive_c/bin/viewer" << QStringList{"@/prefix/dosdevices/unc/Server/Share/Sets/s.lzh"} << ""
        << QStringList{};
    QTest::newRow("native viewer, missing parts of a data file as they stand")
        << "prefix" << "@/bin" << "C:\\BIN\\VIEWER" << "C:\\Dolvu\\New Sets\\A.LZH"
        << "@/prefix/drive_c/bin/viewer" << QStringList{"@/prefix/drive_c/dolvu/New Sets/A.LZH"} << ""
        << QStringList{};
    QTest::newRow("native viewer, data file on a drive with no link as it stands")
        << "prefix" << "@/bin" << "C:\\BIN\\VIEWER" << "Q:\\SET1.LZH"
        << "@/prefix/drive_c/bin/viewer" << QStringList{"Q:\\SET1.LZH"} << "" << QStringList{};
    QTest::newRow("file named .EXE that is a shell script starts natively")
        << "prefix" << "@/bin" << "C:\\TOOLS\\viewer.exe" << windowsSet
        << "<recorder>" << QStringList{"@/prefix/drive_c/dolvu/data/Set1.lzh"} << "" << QStringList{};
    QTest::newRow("native viewer starts without Wine on PATH")
        << "prefix" << "@/bin" << "C:\\BIN\\VIEWER" << "" << "@/prefix/drive_c/bin/viewer" << QStringList{} << ""
        << QStringList{};
    QTest::newRow("native viewer with Linux paths needs no prefix, a relative one neither")
        << "=prefix" << "@/bin" << "@/prefix/drive_c/bin/viewer" << "@/elsewhere/x.lzh"
        << "@/prefix/drive_c/bin/viewer" << QStringList{"@/elsewhere/x.lzh"} << "" << QStringList{};

    // Windows' result for a damaged program; neither reaches Wine.
    QTest::newRow("a text file that begins with MZ is a damaged program")
        << "prefix" << "@/bin" << "C:\\DOLVU\\NOTES.EXE" << windowsSet << "" << QStringList{} << ""
        << QStringList{outOfMemory};
    QTest::newRow("MZ and a header offset that leads to no Windows header: DOS, and no DOSBox on PATH")
        << "prefix" << "@/bin" << "C:\\DOLVU\\DOS.EXE" << windowsSet << "" << QStringList{} << ""
        << QStringList{needsDosBox};
    QTest::newRow("MZ and a PE signature whose fourth byte is not 0: DOS, and no DOSBox on PATH")
        << "prefix" << "@/bin" << "C:\\DOLVU\\PE1.EXE" << windowsSet << "" << QStringList{} << ""
        << QStringList{needsDosBox};
    QTest::newRow("relative prefix, Windows-form viewer")
        << "=prefix" << "@/bin" << "C:\\DOLVU\\DOLVU.EXE" << windowsSet << "" << QStringList{} << ""
        << QStringList{relativePrefix};
    QTest::newRow("relative prefix, Windows viewer by its Linux path")
        << "=../prefix" << "@/bin" << dolvu << "@/elsewhere/x.lzh" << "" << QStringList{} << ""
        << QStringList{relativePrefix};
    QTest::newRow("relative prefix, native viewer with a Windows-form data file")
        << "=prefix" << "@/bin" << "@/prefix/drive_c/bin/viewer" << windowsSet << "" << QStringList{} << ""
        << QStringList{relativePrefix};
    QTest::newRow("drive with no link") << "prefix" << "@/bin" << "Q:\\DOLVU\\DOLVU.EXE" << windowsSet
                                        << "" << QStringList{} << "" << QStringList{pathNotFound};
    QTest::newRow("missing folder") << "prefix" << "@/bin" << "C:\\DOLVU\\OLD\\DOLVU.EXE" << windowsSet
                                    << "" << QStringList{} << "" << QStringList{pathNotFound};
    QTest::newRow("a file where a folder should be") << "prefix" << "@/bin" << "C:\\DOLVU\\README.TXT\\DOLVU.EXE"
                                                     << "" << "" << QStringList{} << "" << QStringList{pathNotFound};
    QTest::newRow("network viewer with no share") << "prefix" << "@/bin" << "\\\\other\\share\\DOLVU.EXE" << ""
                                                  << "" << QStringList{} << "" << QStringList{pathNotFound};
    QTest::newRow("missing file") << "prefix" << "@/bin" << "C:\\DOLVU\\DOLVU2.EXE" << windowsSet
                                  << "" << QStringList{} << "" << QStringList{notFound};
    QTest::newRow("a folder as viewer") << "prefix" << "@/bin" << "C:\\DOLVU\\DATA" << windowsSet
                                        << "" << QStringList{} << "" << QStringList{notFound};
    QTest::newRow("no wine on PATH") << "prefix" << "@/nowine" << "C:\\DOLVU\\DOLVU.EXE" << windowsSet
                                     << "" << QStringList{} << "" << QStringList{needsWine};
    QTest::newRow("wine on PATH without execute permission") << "prefix" << "@/plainwine" << dolvu << ""
                                                             << "" << QStringList{} << "" << QStringList{needsWine};
    // clang-format on
}

void TestWineLaunching::execute()
{
    QFETCH(QString, prefix);
    QFETCH(QString, searchPath);
    QFETCH(QString, viewer);
    QFETCH(QString, dataFile);
    QFETCH(QString, program);
    QFETCH(QStringList, arguments);
    QFETCH(QString, folder);
    QFETCH(QStringList, messages);
    const QString root = m_settings->root();
    const QByteArray prefixValue = prefix == "~"          ? QByteArray()
                                 : prefix.startsWith('=') ? QFile::encodeName(prefix.mid(1))
                                                          : QFile::encodeName(path(prefix));
    const test::ScopedEnvironment winePrefix("WINEPREFIX", prefixValue);
    const test::ScopedEnvironment home("HOME", QFile::encodeName(path("home")));
    const test::ScopedEnvironment searched("PATH", QFile::encodeName(expand(searchPath, root)));
    const test::ScopedEnvironment recording("PVD_RECORDING_FILE", QFile::encodeName(path("record")));
    const QByteArray settingsFile = "[DOLVU]\r\nPATH=" + expand(viewer, root).toUtf8()
                                  + "\r\n[SEC1]\r\nSECNAME=one\r\n1a=first\r\n1b=" + expand(dataFile, root).toUtf8()
                                  + "\r\n";
    m_settings->write(settingsFile);
    const QString stamp = test::fileStamp(m_settings->filePath());
    QVERIFY(QDir::setCurrent(path("work")));
    MainWindow window;
    QVERIFY(test::showActive(&window));
    window.findChild<toolkit::DropDownList*>("Combo1")->setListIndex(0);
    QCOMPARE(launcherState().CurrentDataFile, expand(dataFile, root));
    test::MessageRecorder recorder;

    QTest::mouseClick(window.findChild<QPushButton*>("Command1"), Qt::LeftButton);
    QVERIFY(test::waitForWindowWork());

    QCOMPARE(recorder.texts(), messages);
    for (const test::ShownMessage& message : recorder.messages()) {
        const bool warning = message.text == needsWine || message.text == relativePrefix || message.text == needsDosBox;
        QCOMPARE(message.icon, warning ? QMessageBox::Warning : QMessageBox::NoIcon);
        QCOMPARE(message.title, QStringLiteral("PVD"));
        QCOMPARE(message.buttons.size(), 1);
        QVERIFY2(message.linesFit, qPrintable(message.text));
    }
    if (program.isEmpty()) {
        QVERIFY(test::noRecordAppears(path("record"), m_settings->root()));
    } else {
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(path("record")), test::eventWaitMs);
        const test::ViewerRecord record = test::readViewerRecord(path("record"));
        QVERIFY(record.valid);
        QCOMPARE(record.programName, QFile::encodeName(expand(program, root)));
        QList<QByteArray> expected;
        for (const QString& argument : arguments)
            expected << (argument == "<starter>" ? launching::wineStarter() : expand(argument, root).toUtf8());
        QCOMPARE(record.arguments, expected);
        // The folder as the system gives it, through the links on the way.
        const QString startFolder =
            QFileInfo(folder.isEmpty() ? path("work") : expand(folder, root)).canonicalFilePath();
        QCOMPARE(record.folder, QFile::encodeName(startFolder));
        // A Windows viewer runs in a Japanese locale, for its code page; a native one in ours.
        QCOMPARE(record.locale, QDir::cleanPath(expand(program, root)) == wine(root)
                                    ? QByteArray(launching::windowsViewerLocale)
                                    : qgetenv("LC_ALL"));
    }
    QCOMPARE(QDir(path("work")).entryList({"marker*"}), QStringList{});
    QCOMPARE(test::childProcesses(), QStringList{});
    // The settings file, and the paths loaded from it, stay as they were.
    QCOMPARE(test::fileStamp(m_settings->filePath()), stamp);
    QCOMPARE(m_settings->read(), settingsFile);
    QCOMPARE(launcherState().ViewerPath, expand(viewer, root));
    QCOMPARE(launcherState().CurrentDataFile, expand(dataFile, root));
}

// Where the C library lacks the Japanese locale, the viewer runs in PVD's own, which the
// build made, through LOCPATH.
void TestWineLaunching::windowsViewerWithoutTheJapaneseLocale()
{
    const test::ScopedEnvironment winePrefix("WINEPREFIX", QFile::encodeName(path("prefix")));
    const test::ScopedEnvironment searched("PATH", QFile::encodeName(path("bin")));
    const test::ScopedEnvironment locale("LC_ALL", "C.UTF-8");
    const test::ScopedEnvironment recording("PVD_RECORDING_FILE", QFile::encodeName(path("record")));
    test::FaultInjectingSystem system;
    system.hideLocales();

    QVERIFY(launching::startViewer("C:\\DOLVU\\DOLVU.EXE", "", launching::showRestored).number
            > launching::highestStartFailure);

    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(path("record")), test::eventWaitMs);
    const test::ViewerRecord record = test::readViewerRecord(path("record"));
    QVERIFY(record.valid);
    QCOMPARE(record.programName, QFile::encodeName(path("bin/wine")));
    const QByteArray own = launching::japaneseLocaleFolder();
    QVERIFY2(!own.isEmpty(), "the build made no locale of its own: install the package locales");
    QCOMPARE(record.locale, QByteArray("ja_JP.UTF-8"));
    QCOMPARE(record.localeFolder, own);
    // The C library finds the locale there, as it will for Wine.
    QProcess charmap;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("LOCPATH", QFile::decodeName(own));
    environment.insert("LC_ALL", "ja_JP.UTF-8");
    charmap.setProcessEnvironment(environment);
    charmap.start(QStandardPaths::findExecutable("locale", {"/usr/bin", "/bin"}), {"charmap"});
    QVERIFY(charmap.waitForFinished(60000));
    QCOMPARE(charmap.readAllStandardOutput().trimmed(), QByteArray("UTF-8"));
}

void TestWineLaunching::wineLoadersAreTheOnesWineRuns_data()
{
    QTest::addColumn<QStringList>("files"); // name=ELF class (32, 64) or name=script text, "@" the scratch folder
    QTest::addColumn<QString>("loader32");  // "" for none
    QTest::addColumn<QString>("loader64");

    const QString debian =
        "bin/wine=#!/bin/sh -e\nwine32=@/lib/wine/wine\nwine64=@/lib/wine/wine64\nexec $wine \"$@\"\n";
    QTest::newRow("Debian's script, both loaders")
        << QStringList{debian, "lib/wine/wine=32", "lib/wine/wine64=64"} << "@/lib/wine/wine"
        << "@/lib/wine/wine64";
    QTest::newRow("Debian's script, no wine32") << QStringList{debian, "lib/wine/wine64=64"} << ""
                                                << "@/lib/wine/wine64";
    QTest::newRow("upstream: wine the 32-bit loader, wine64 beside it")
        << QStringList{"bin/wine=32", "bin/wine64=64"} << "@/bin/wine"
        << "@/bin/wine64";
    QTest::newRow("a 64-bit wine alone runs 32-bit programs itself") << QStringList{"bin/wine=64"} << "@/bin/wine"
                                                                     << "@/bin/wine";
    QTest::newRow("a script naming no loader stands for both")
        << QStringList{"bin/wine=#!/bin/sh\nexec wine-stable \"$@\"\n"} << "@/bin/wine"
        << "@/bin/wine";
}

// Wine's loaders as Wine itself runs them, so that a 32-bit viewer is refused only where
// Wine's 32-bit side is missing.
void TestWineLaunching::wineLoadersAreTheOnesWineRuns()
{
    QFETCH(QStringList, files);
    QFETCH(QString, loader32);
    QFETCH(QString, loader64);
    const QString root = m_settings->root();
    for (const QString& file : files) {
        const QString name = file.section('=', 0, 0);
        const QString content = file.section('=', 1);
        QByteArray bytes = content.toUtf8().replace("@", QFile::encodeName(root));
        if (content == "32" || content == "64")
            bytes = QByteArray("\x7f"
                               "ELF")
                  + char(content == "32" ? 1 : 2) + QByteArray(59, '\0');
        QVERIFY(QDir().mkpath(QFileInfo(path(name)).path()));
        QVERIFY(test::writeFile(path(name), bytes, true));
    }
    const launching::WineLoaders loaders = launching::wineLoaders(QFile::encodeName(path("bin/wine")));
    QCOMPARE(QFile::decodeName(loaders.loader32), QString(loader32).replace("@", root));
    QCOMPARE(QFile::decodeName(loaders.loader64), QString(loader64).replace("@", root));
}

// A start through Wine is waited for until Wine hands back its result, which takes seconds
// where Wine sets up a prefix: meanwhile the main window shows a busy cursor and takes input.
void TestWineLaunching::busyCursorWhileAStartIsUnderWay()
{
    QVERIFY(QDir().mkpath(path("slow")));
    QVERIFY(test::writeFile(path("held"), "", false));
    QVERIFY(test::writeFile(path("slow/wine"),
                            "#!/bin/sh\nwhile [ -e '" + QFile::encodeName(path("held")) + "' ]; do sleep 0.01; done\n",
                            true));
    const test::ScopedEnvironment winePrefix("WINEPREFIX", QFile::encodeName(path("prefix")));
    const test::ScopedEnvironment searched("PATH", QFile::encodeName(path("slow")) + ":/usr/bin:/bin");
    m_settings->write("[DOLVU]\r\nPATH=C:\\DOLVU\\DOLVU.EXE\r\n");
    MainWindow window;
    QVERIFY(test::showActive(&window));
    QVERIFY(test::waitForWindowWork());
    QCOMPARE(window.cursor().shape(), Qt::ArrowCursor);
    test::MessageRecorder messages;

    QTest::mouseClick(window.findChild<QPushButton*>("Command1"), Qt::LeftButton);
    QCOMPARE(window.cursor().shape(), Qt::BusyCursor);
    auto* sections = window.findChild<toolkit::DropDownList*>("Combo1");
    sections->setListIndex(2); // the window takes input meanwhile
    QCOMPARE(sections->listIndex(), 2);
    QVERIFY(QFile::remove(path("held")));
    QVERIFY(test::waitForWindowWork());
    QCOMPARE(window.cursor().shape(), Qt::ArrowCursor);
    QCOMPARE(messages.texts(), QStringList{});
}

void TestWineLaunching::windowsViewerKeepsWineReady_data()
{
    QTest::addColumn<QString>("prefix"); // WINEPREFIX under "@"
    QTest::addColumn<QString>("viewer"); // the settings file's PATH
    QTest::addColumn<bool>("ready");     // whether Wine is kept ready
    QTest::addColumn<bool>("goneFirst"); // the window goes while the warm-up waits on the viewer's folder

    // clang-format off
    QTest::newRow("Windows viewer, prefix set up") << "ready" << "C:\\DOLVU\\DOLVU.EXE" << true << false;
    QTest::newRow("Windows viewer, the window gone before Wine is ready") << "ready" << "C:\\DOLVU\\DOLVU.EXE" << true << true;
    QTest::newRow("native viewer: nothing starts") << "ready" << "C:\\BIN\\VIEWER" << false << false;
    QTest::newRow("prefix not set up yet: nothing starts, nothing made") << "fresh" << "C:\\DOLVU\\DOLVU.EXE" << false << false;
    QTest::newRow("prefix that lacks its 32-bit system: left for EXECUTE to mend") << "lacking" << "C:\\DOLVU\\DOLVU.EXE" << false << false;
    // clang-format on
}

// Once the window is shown, a Windows viewer has Wine kept ready in the background by a
// process that ends when the window does, even when the window goes before Wine is ready;
// `wine` here is a script that records how it was started and then waits for its standard
// input to end.
void TestWineLaunching::windowsViewerKeepsWineReady()
{
    QFETCH(QString, prefix);
    QFETCH(QString, viewer);
    QFETCH(bool, ready);
    QFETCH(bool, goneFirst);
    const QByteArray registry = "WINE REGISTRY Version 2\n#arch=win64\n";
    for (const char* folder : {"ready", "lacking", "waiting"})
        QVERIFY(QDir().mkpath(path(folder)));
    QVERIFY(test::writeFile(path("ready/system.reg"), registry, false));
    QVERIFY(makeFile("ready/drive_c/windows/syswow64/kernel32.dll"));
    QVERIFY(makeWindowsProgram("ready/drive_c/dolvu/Dolvu.exe", true));
    QVERIFY(copyRecorder("ready/drive_c/bin/viewer"));
    QVERIFY(test::writeFile(path("lacking/system.reg"), registry, false));
    QVERIFY(makeWindowsProgram("lacking/drive_c/dolvu/Dolvu.exe", true));
    QVERIFY(test::writeFile(path("waiting/wine"),
                            "#!/bin/sh\n'" + QFile::encodeName(test::recordingViewer())
                                + "' \"$@\"\ncat > /dev/null\necho ended > '" + QFile::encodeName(path("ended"))
                                + "'\n",
                            true));
    const test::ScopedEnvironment winePrefix("WINEPREFIX", QFile::encodeName(path(prefix)));
    const test::ScopedEnvironment searched("PATH", QFile::encodeName(path("waiting")) + ":/usr/bin:/bin");
    const test::ScopedEnvironment recording("PVD_RECORDING_FILE", QFile::encodeName(path("record")));
    m_settings->write("[DOLVU]\r\nPATH=" + viewer.toUtf8() + "\r\n");
    if (goneFirst) {
        // The viewer's folder holds the warm-up while the window goes, and no event is taken
        // meanwhile, so the pipe comes back to a window that is no more.
        QVERIFY(QFile::remove(path("ready/drive_c/dolvu/Dolvu.exe")));
        test::FolderThatDoesNotAnswer held(path("ready/drive_c/dolvu"));
        QVERIFY(makeWindowsProgram("ready/drive_c/dolvu/Dolvu.exe", true));
        auto window = std::make_unique<MainWindow>();
        QVERIFY(test::showActive(window.get()));
        QTRY_VERIFY(!window->property("loading").toBool());
        QVERIFY(!QFile::exists(path("record"))); // the warm-up waits on the folder
        std::thread releasing([&held] {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            held.release();
        });
        window.reset();
        releasing.join();
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(path("record")), 10000);
    } else {
        MainWindow window;
        QVERIFY(test::showActive(&window));
        QVERIFY(test::waitForWindowWork());
        if (ready) {
            QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(path("record")), 10000);
            const test::ViewerRecord record = test::readViewerRecord(path("record"));
            QVERIFY(record.valid);
            QCOMPARE(record.arguments, (QList<QByteArray>{launching::wineStarter(), "--hold"}));
            QVERIFY(!QFile::exists(path("ended")));
        } else {
            QVERIFY(test::noRecordAppears(path("record"), m_settings->root()));
        }
    }
    if (ready)
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(path("ended")), 10000);
    QVERIFY(!QFile::exists(path("fresh/system.reg")));
}

void TestWineLaunching::listsOfferThePrefixDrives_data()
{
    QTest::addColumn<QString>("prefix"); // WINEPREFIX under "@", "=" + a relative one
    QTest::addColumn<QStringList>("wineDrives");

    QTest::newRow("drives that lead to folders, not the root folder's Z:") << "prefix" << QStringList{"C:", "D:"};
    QTest::newRow("prefix not set up by Wine yet: drive C") << "fresh" << QStringList{"C:"};
    QTest::newRow("no drive C in a prefix of other drives") << "noroot" << QStringList{"C:"};
    // The prefix is not looked for from the current folder; it simply offers no drives.
    QTest::newRow("relative prefix: no drives") << "=prefix" << QStringList{};
}

// Both dialogs' drive lists: the volumes, then the prefix's drives by letter.
void TestWineLaunching::listsOfferThePrefixDrives()
{
    QFETCH(QString, prefix);
    QFETCH(QStringList, wineDrives);
    const test::ScopedEnvironment winePrefix("WINEPREFIX", prefix.startsWith('=') ? QFile::encodeName(prefix.mid(1))
                                                                                  : QFile::encodeName(path(prefix)));
    QVERIFY(QDir::setCurrent(path("work")));
    // Both dialogs name their list Drive1, so one check serves them. Each pass builds its dialog
    // after WINEPREFIX is set.
    for (const bool registration : {false, true}) {
        std::unique_ptr<QWidget> dialog;
        if (registration)
            dialog = std::make_unique<RegistrationDialog>();
        else
            dialog = std::make_unique<ViewerLocationDialog>();
        QVERIFY(test::showActive(dialog.get()));
        QVERIFY(test::waitForWindowWork());
        const QStringList offered = dialog->findChild<toolkit::DriveList*>("Drive1")->drives();
        QCOMPARE(offered.first(), QStringLiteral("/"));
        // The prefix's drives are the tail of the list: with "/", "C:", "D:" and two drives
        // expected, mid(1) gives the last two. With none expected the tail is empty.
        QCOMPARE(offered.mid(offered.size() - wineDrives.size()), wineDrives);
        // No colon may stand in the part before, so a drive that should be left out, such as E: or
        // Z:, cannot pass as a volume.
        QVERIFY2(!offered.mid(0, offered.size() - wineDrives.size()).join(' ').contains(':'),
                 qPrintable(offered.join(' ')));
    }
}

// The prefix's drives are asked for again each time the list opens: a drive added meanwhile
// joins the list, and the drive chosen stays chosen, with the folder its link leads to now.
void TestWineLaunching::chosenPrefixDriveStaysWhenTheDrivesChange()
{
    const test::ScopedEnvironment winePrefix("WINEPREFIX", QFile::encodeName(path("prefix")));
    QVERIFY(QDir::setCurrent(path("work")));
    toolkit::DriveList drives;
    QVERIFY(test::showActive(&drives));
    QVERIFY(test::waitForWindowWork());
    test::pickItem(&drives, drives.findText("D:"));
    QCOMPARE(drives.drive(), path("media"));
    // The drives asked for again as the pick filled the list are in before they change: a
    // question still out is not asked again at the next opening.
    QVERIFY(test::waitForWindowWork());
    QSignalSpy changes(&drives, &toolkit::DriveList::change);

    QVERIFY(QFile::remove(path("prefix/dosdevices/d:")));
    QVERIFY(link(path("work"), "prefix/dosdevices/d:"));
    QVERIFY(link(path("media"), "prefix/dosdevices/f:"));
    drives.showPopup();
    QVERIFY(test::waitForWindowWork());
    drives.hidePopup();

    QCOMPARE(drives.drives().mid(drives.drives().size() - 3), (QStringList{"C:", "D:", "F:"}));
    QCOMPARE(drives.currentText(), QStringLiteral("D:"));
    QCOMPARE(drives.drive(), path("work"));
    QCOMPARE(changes.count(), 0);
}

// While the prefix's drives have not come (its volume does not answer), opening the list
// again asks nothing more, so that questions do not pile up behind the one out; once it has
// answered, the next opening asks again.
void TestWineLaunching::prefixDrivesAskedOnceAtATime()
{
    const test::ScopedEnvironment winePrefix("WINEPREFIX", QFile::encodeName(path("prefix")));
    QVERIFY(QDir::setCurrent(path("work")));
    test::FaultInjectingSystem system;
    system.holdFolder(QFile::encodeName(path("prefix")), {});
    toolkit::DriveList drives;
    QSignalSpy known(&drives, &toolkit::DriveList::wineDrivesKnown);
    QVERIFY(test::showActive(&drives));
    for (int opening = 0; opening < 3; ++opening) {
        drives.showPopup();
        drives.hidePopup();
    }
    QVERIFY(drives.isAskingForWineDrives());
    system.releaseHeldFolder();
    QTRY_VERIFY(!drives.isAskingForWineDrives());
    drives.showPopup();
    drives.hidePopup();
    QVERIFY(test::waitForWindowWork());
    // The questions about one prefix are answered in the order asked: any asked before the
    // last one have been answered by now.
    QCOMPARE(known.count(), 2);
    QCOMPARE(drives.drives().mid(drives.drives().size() - 2), (QStringList{"C:", "D:"}));
}

// A drive of the prefix whose folder lies on a volume that does not answer: the prefix's other
// drives are listed meanwhile, and it joins them once its volume answers.
void TestWineLaunching::prefixDriveThatDoesNotAnswerHidesOnlyItself()
{
    const test::ScopedEnvironment winePrefix("WINEPREFIX", QFile::encodeName(path("prefix")));
    QVERIFY(QDir::setCurrent(path("work")));
    QVERIFY(QDir().mkpath(path("silent/f")));
    QVERIFY(link(path("silent/f"), "prefix/dosdevices/f:"));
    test::FaultInjectingSystem system;
    system.holdFolder(QFile::encodeName(path("silent")), {}, std::chrono::seconds(60));
    toolkit::DriveList drives;
    QVERIFY(test::showActive(&drives));
    QTRY_COMPARE(drives.drives().mid(drives.drives().size() - 2), (QStringList{"C:", "D:"}));
    QVERIFY(drives.isAskingForWineDrives());

    system.releaseHeldFolder();
    QTRY_VERIFY(!drives.isAskingForWineDrives());
    QCOMPARE(drives.drives().mid(drives.drives().size() - 3), (QStringList{"C:", "D:", "F:"}));
}

// Drive C picked in the viewer location dialog: its directory list starts at "C:\\", nothing
// above it, and the drive list, the directory list and the path display agree wherever the
// user goes: down into a folder, back up to the root, out of the drive through a folder of
// the Linux volume, and into the drive's folder from there.
void TestWineLaunching::prefixDriveShownAsWindowsShowsIt()
{
    const test::ScopedEnvironment winePrefix("WINEPREFIX", QFile::encodeName(path("prefix")));
    QVERIFY(QDir::setCurrent(path("work")));
    ViewerLocationDialog dialog;
    QVERIFY(test::showActive(&dialog));
    QVERIFY(test::waitForWindowWork());
    auto* drives = dialog.findChild<toolkit::DriveList*>("Drive1");
    auto* folders = dialog.findChild<toolkit::DirectoryList*>("Dir1");
    auto* shown = dialog.findChild<QLabel*>("Label1");
    const auto chain = [folders] { return test::shownTexts(folders).mid(0, folders->currentIndex().row() + 1); };

    test::pickItem(drives, drives->findText("C:"));
    test::waitFilled(folders);
    QCOMPARE(chain(), QStringList{"C:\\"});
    QCOMPARE(test::subdirectories(folders), (QStringList{"bin", "dolvu", "Program Files", "tools"}));
    QCOMPARE(shown->text(), QStringLiteral("C:\\"));

    test::doubleClickRow(folders, "dolvu");
    test::waitFilled(folders);
    QCOMPARE(chain(), (QStringList{"C:\\", "dolvu"}));
    QCOMPARE(drives->currentText(), QStringLiteral("C:"));
    QCOMPARE(shown->text(), QStringLiteral("C:\\dolvu\\"));
    test::doubleClickRow(folders, "C:\\");
    test::waitFilled(folders);
    QCOMPARE(folders->path(), path("prefix/drive_c"));
    QCOMPARE(shown->text(), QStringLiteral("C:\\"));

    // Out of the drive (its folder gone, the list gives way to its parent), then into it again
    // from the Linux volume.
    QVERIFY(QDir(path("prefix/drive_c")).rename(path("prefix/drive_c"), path("prefix/drive_c.moved")));
    QTRY_COMPARE(folders->path(), path("prefix"));
    test::waitFilled(folders);
    QCOMPARE(chain().first(), QStringLiteral("/"));
    QCOMPARE(drives->currentText(), QStringLiteral("/"));
    QCOMPARE(shown->text(), path("prefix/"));
    QVERIFY(QDir(path("prefix")).rename(path("prefix/drive_c.moved"), path("prefix/drive_c")));
    QTRY_VERIFY(test::rowNamed(folders, "drive_c").isValid()); // once the list's watch has told it
    test::doubleClickRow(folders, "drive_c");
    test::waitFilled(folders);
    QCOMPARE(chain(), QStringList{"C:\\"});
    QCOMPARE(drives->currentText(), QStringLiteral("C:"));
    QCOMPARE(shown->text(), QStringLiteral("C:\\"));
}

// Opened with the program's current directory on drive C, the registration dialog says so
// in all three places once the prefix's drives are known.
void TestWineLaunching::dialogOpenedOnAPrefixDrive()
{
    const test::ScopedEnvironment winePrefix("WINEPREFIX", QFile::encodeName(path("prefix")));
    QVERIFY(QDir::setCurrent(path("prefix/drive_c/dolvu")));
    RegistrationDialog dialog;
    QVERIFY(test::showActive(&dialog));
    QVERIFY(test::waitForWindowWork());
    auto* folders = dialog.findChild<toolkit::DirectoryList*>("Dir1");
    test::waitFilled(folders);
    QCOMPARE(test::shownTexts(folders).mid(0, 3), (QStringList{"C:\\", "dolvu", "data"}));
    QCOMPARE(folders->currentIndex().row(), 1);
    QCOMPARE(dialog.findChild<toolkit::DriveList*>("Drive1")->currentText(), QStringLiteral("C:"));
    QCOMPARE(dialog.findChild<QLabel*>("Label1")->text(), QStringLiteral("C:\\dolvu\\"));
}

void TestWineLaunching::filesOnAPrefixDriveAreNamedInWindowsForm_data()
{
    QTest::addColumn<QString>("drive");    // the drive picked
    QTest::addColumn<QStringList>("open"); // the folders then opened in the directory list
    QTest::addColumn<QString>("file");     // the file then clicked, "" for none
    QTest::addColumn<QString>("chosen");   // SelectedFilePath; "@" is the scratch folder

    QTest::newRow("a file on drive C") << "C:" << QStringList{"dolvu", "data"} << "Set1.lzh"
                                       << "C:\\dolvu\\data\\Set1.lzh";
    // With no file clicked, the result is the folder with a backslash at its end.
    QTest::newRow("a folder on drive C, no file") << "C:" << QStringList{"dolvu", "data"} << ""
                                                  << "C:\\dolvu\\data\\";
    QTest::newRow("the root of drive C") << "C:" << QStringList{} << ""
                                         << "C:\\";
    QTest::newRow("a file on drive D") << "D:" << QStringList{"Disc"} << "x.lzh"
                                       << "D:\\Disc\\x.lzh";
    // Z: leads to the root folder and could name this file, but the path is expected to stay in
    // Linux form.
    QTest::newRow("a file outside the drives stays a Linux path") << "/" << QStringList{} << "a b.lzh"
                                                                  << "@/elsewhere/my data; touch marker2/a b.lzh";
}

// The drive, directory and file lists as the dialogs link them: a file picked on a drive
// of the prefix is named as the Windows viewer knows it. The drive pick, the folder changes,
// the click and the Windows form ask the file system nothing on the window's thread: the
// prefix's drives come from what the drive list asked on a disk thread.
void TestWineLaunching::filesOnAPrefixDriveAreNamedInWindowsForm()
{
    QFETCH(QString, drive);
    QFETCH(QStringList, open);
    QFETCH(QString, file);
    QFETCH(QString, chosen);
    test::FaultInjectingSystem system;
    const test::ScopedEnvironment winePrefix("WINEPREFIX", QFile::encodeName(path("prefix")));
    QVERIFY(QDir::setCurrent(path("elsewhere/my data; touch marker2")));
    QWidget window;
    toolkit::DriveList drives(&window);
    toolkit::DirectoryList folders(&window);
    toolkit::FileList files(&window);
    files.setPattern("*.lzh");
    toolkit::linkFileChooser(drives, folders, files, &files, [] {});
    folders.setGeometry(0, 40, 200, 190);
    files.setGeometry(0, 240, 200, 190);
    QVERIFY(test::showActive(&window));
    QVERIFY(test::waitForWindowWork());

    system.recordCallsOfThisThread();
    if (drive != "/") {
        test::pickItem(&drives, drives.findText(drive));
        QCOMPARE(folders.path(), drive == "C:" ? path("prefix/drive_c") : path("media"));
    }
    for (const QString& folder : open)
        test::doubleClickRow(&folders, folder);
    if (!file.isEmpty())
        test::clickRow(&files, file);

    QCOMPARE(toolkit::SelectedFilePath(files), expand(chosen, m_settings->root()));
    QCOMPARE(system.recordedCalls(), QStringList{});
}

// The .moc file has to be included here because the Q_OBJECT class is declared in this .cpp and
// not in a header.
QTEST_MAIN(TestWineLaunching)
#include "test_wine_launching.moc"
