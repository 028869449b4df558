// EXECUTE with a Windows viewer and with paths in Windows form, in the real main window:
// a Wine prefix made of real folders and links, the recording viewer standing in for
// `wine` on PATH, and a catalogue loaded from the settings file as Windows wrote it.
#include "test_support.h"
#include "viewer_record.h"

#include "main_window/main_window.h"
#include "program/application_setup.h"
#include "settings/launcher_state.h"
#include "toolkit/drop_down_list.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QTest>

#include <memory>

namespace {

const QString notFound = "DOLVU.EXEがみつかりません。 正しく設定してください。";
const QString pathNotFound = "DOLVU.EXEのパスが正しく設定されていません。";
const QString needsWine =
    "DOLVU.EXEはWindowsのプログラムです。 Wineをインストールしてください。\nsudo apt install wine";

// Where a row's texts name the scratch folder: "@" in Linux form, "%" in Windows form
// (backslashes), "<recorder>" for the recording viewer.
QString expand(QString text, const QString& root)
{
    text.replace("<recorder>", test::recordingViewer());
    text.replace("%", QString(root).replace('/', '\\'));
    return text.replace("@", root);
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

private:
    QString path(const QString& name) const { return m_settings->root() + "/" + name; }
    bool makeWindowsProgram(const QString& name, bool executable) const
    {
        return QDir().mkpath(QFileInfo(path(name)).path())
            && test::writeFile(path(name),
                               QByteArray("MZ\x90\0\3\0\0\0", 8) + "This program cannot be run in DOS mode.",
                               executable);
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

    std::unique_ptr<test::TemporarySettings> m_settings;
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

    // A prefix as Wine makes it, plus a drive D: linked by an absolute path and a share.
    QVERIFY(link("../drive_c", "prefix/dosdevices/c:"));
    QVERIFY(link(path("media"), "prefix/dosdevices/d:"));
    QVERIFY(link("/", "prefix/dosdevices/z:"));
    QVERIFY(link(path("shared"), "prefix/dosdevices/unc/Server/Share"));
    QVERIFY(makeWindowsProgram("prefix/drive_c/dolvu/Dolvu.exe", true));
    QVERIFY(makeWindowsProgram("prefix/drive_c/dolvu/Locked.exe", false));
    QVERIFY(makeWindowsProgram("prefix/drive_c/Program Files/DOLVU $(touch marker1)/DOLVU.EXE", true));
    QVERIFY(makeFile("prefix/drive_c/dolvu/data/Set1.lzh"));
    QVERIFY(makeFile("prefix/drive_c/dolvu/readme.txt"));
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
    QDir::setCurrent(m_previousFolder);
    m_settings.reset();
}

void TestWineLaunching::execute_data()
{
    // clang-format off
    QTest::addColumn<QString>("prefix");     // WINEPREFIX under "@", or "~" for it unset and HOME=@/home
    QTest::addColumn<QString>("searchPath"); // PATH
    QTest::addColumn<QString>("viewer");     // the settings file's PATH
    QTest::addColumn<QString>("dataFile");   // its 1b of SEC1
    QTest::addColumn<QString>("program");    // argv[0] of what starts, "" when nothing does
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QStringList>("messages");

    const QString wine = "@/bin/wine";
    const QString dolvu = "@/prefix/drive_c/dolvu/Dolvu.exe";
    const QString windowsSet = "C:\\DOLVU\\DATA\\SET1.LZH";

    QTest::newRow("Windows viewer, Linux data file on drive C")
        << "prefix" << "@/bin" << dolvu << "@/prefix/drive_c/dolvu/data/Set1.lzh"
        << wine << QStringList{dolvu, "C:\\dolvu\\data\\Set1.lzh"} << QStringList{};
    QTest::newRow("Windows viewer, Linux data file on no drive but Z")
        << "prefix" << "@/bin" << dolvu << "@/elsewhere/x.lzh"
        << wine << QStringList{dolvu, "Z:%\\elsewhere\\x.lzh"} << QStringList{};
    QTest::newRow("Windows viewer, the deepest drive holding the data file names it")
        << "prefix" << "@/bin" << dolvu << "@/media/Disc/x.lzh"
        << wine << QStringList{dolvu, "D:\\Disc\\x.lzh"} << QStringList{};
    QTest::newRow("Windows viewer, relative Linux data file from the current directory's drive")
        << "prefix" << "@/bin" << dolvu << "../media/./Disc/x.lzh"
        << wine << QStringList{dolvu, "Z:%\\media\\Disc\\x.lzh"} << QStringList{};
    QTest::newRow("Windows viewer, Windows-form data file as it stands")
        << "prefix" << "@/bin" << dolvu << "c:/Dolvu\\data\\NOT THERE.LZH"
        << wine << QStringList{dolvu, "c:/Dolvu\\data\\NOT THERE.LZH"} << QStringList{};
    QTest::newRow("Windows viewer, network data file as it stands")
        << "prefix" << "@/bin" << dolvu << "\\\\server\\share\\Sets\\s.lzh"
        << wine << QStringList{dolvu, "\\\\server\\share\\Sets\\s.lzh"} << QStringList{};
    QTest::newRow("Windows viewer, empty data file gives Wine the viewer alone")
        << "prefix" << "@/bin" << dolvu << "" << wine << QStringList{dolvu} << QStringList{};
    QTest::newRow("Windows viewer, blanks and shell characters in both paths")
        << "prefix" << "@/bin" << "@/prefix/drive_c/Program Files/DOLVU $(touch marker1)/DOLVU.EXE"
        << "@/elsewhere/my data; touch marker2/a b.lzh"
        << wine << QStringList{"@/prefix/drive_c/Program Files/DOLVU $(touch marker1)/DOLVU.EXE",
                               "Z:%\\elsewhere\\my data; touch marker2\\a b.lzh"} << QStringList{};
    QTest::newRow("Windows viewer without execute permission runs through Wine")
        << "prefix" << "@/bin" << "@/prefix/drive_c/dolvu/Locked.exe" << ""
        << wine << QStringList{"@/prefix/drive_c/dolvu/Locked.exe"} << QStringList{};

    QTest::newRow("catalogue from Windows: both in Windows form, letter case as Windows wrote it")
        << "prefix" << "@/bin" << "C:\\DOLVU\\DOLVU.EXE" << windowsSet
        << wine << QStringList{dolvu, windowsSet} << QStringList{};
    QTest::newRow("Windows-form viewer in lower case with slashes")
        << "prefix" << "@/bin" << "c:/dolvu/dolvu.exe" << "" << wine << QStringList{dolvu} << QStringList{};
    QTest::newRow("Windows-form viewer with . and ..")
        << "prefix" << "@/bin" << "C:\\..\\DOLVU\\.\\DATA\\..\\DOLVU.EXE" << ""
        << wine << QStringList{dolvu} << QStringList{};
    QTest::newRow("prefix unset is ~/.wine")
        << "~" << "@/bin" << "C:\\DOLVU\\DOLVU.EXE" << "@/home/.wine/drive_c/dolvu/data/Set1.lzh"
        << "@/bin/wine" << QStringList{"@/home/.wine/drive_c/dolvu/Dolvu.exe", "C:\\dolvu\\data\\Set1.lzh"}
        << QStringList{};
    QTest::newRow("prefix not set up by Wine yet has drive C and Z")
        << "fresh" << "@/bin" << "c:\\dolvu\\dolvu.exe" << "@/fresh/drive_c/DOLVU/DATA/SET1.LZH"
        << wine << QStringList{"@/fresh/drive_c/DOLVU/DOLVU.EXE", "C:\\DOLVU\\DATA\\SET1.LZH"} << QStringList{};
    QTest::newRow("prefix with no drive at the root folder gives Wine's form for other paths")
        << "noroot" << "@/bin" << "C:\\DOLVU\\DOLVU.EXE" << "@/elsewhere/x.lzh"
        << wine << QStringList{"@/noroot/drive_c/dolvu/Dolvu.exe", "\\\\?\\unix%\\elsewhere\\x.lzh"}
        << QStringList{};

    QTest::newRow("native viewer, Windows-form data file gets its Linux path")
        << "prefix" << "@/bin" << "@/prefix/drive_c/bin/viewer" << windowsSet
        << "@/prefix/drive_c/bin/viewer" << QStringList{"@/prefix/drive_c/dolvu/data/Set1.lzh"} << QStringList{};
    QTest::newRow("native viewer in Windows form, data file on drive D")
        << "prefix" << "@/bin" << "C:\\BIN\\VIEWER" << "d:\\disc\\X.LZH"
        << "@/prefix/drive_c/bin/viewer" << QStringList{"@/media/Disc/x.lzh"} << QStringList{};
    QTest::newRow("native viewer, network data file through its share")
        << "prefix" << "@/bin" << "C:\\BIN\\VIEWER" << "\\\\SERVER\\share\\sets\\S.LZH"
        << "@/prefix/drive_c/bin/viewer" << QStringList{"@/prefix/dosdevices/unc/Server/Share/Sets/s.lzh"}
        << QStringList{};
    QTest::newRow("native viewer, missing parts of a data file as they stand")
        << "prefix" << "@/bin" << "C:\\BIN\\VIEWER" << "C:\\Dolvu\\New Sets\\A.LZH"
        << "@/prefix/drive_c/bin/viewer" << QStringList{"@/prefix/drive_c/dolvu/New Sets/A.LZH"} << QStringList{};
    QTest::newRow("native viewer, data file on a drive with no link as it stands")
        << "prefix" << "@/bin" << "C:\\BIN\\VIEWER" << "Q:\\SET1.LZH"
        << "@/prefix/drive_c/bin/viewer" << QStringList{"Q:\\SET1.LZH"} << QStringList{};
    QTest::newRow("file named .EXE that is a shell script starts natively")
        << "prefix" << "@/bin" << "C:\\TOOLS\\viewer.exe" << windowsSet
        << "<recorder>" << QStringList{"@/prefix/drive_c/dolvu/data/Set1.lzh"} << QStringList{};
    QTest::newRow("native viewer starts without Wine on PATH")
        << "prefix" << "@/nowine" << "C:\\BIN\\VIEWER" << "" << "@/prefix/drive_c/bin/viewer" << QStringList{}
        << QStringList{};

    QTest::newRow("drive with no link") << "prefix" << "@/bin" << "Q:\\DOLVU\\DOLVU.EXE" << windowsSet
                                        << "" << QStringList{} << QStringList{pathNotFound};
    QTest::newRow("missing folder") << "prefix" << "@/bin" << "C:\\DOLVU\\OLD\\DOLVU.EXE" << windowsSet
                                    << "" << QStringList{} << QStringList{pathNotFound};
    QTest::newRow("a file where a folder should be") << "prefix" << "@/bin" << "C:\\DOLVU\\README.TXT\\DOLVU.EXE"
                                                     << "" << "" << QStringList{} << QStringList{pathNotFound};
    QTest::newRow("network viewer with no share") << "prefix" << "@/bin" << "\\\\other\\share\\DOLVU.EXE" << ""
                                                  << "" << QStringList{} << QStringList{pathNotFound};
    QTest::newRow("missing file") << "prefix" << "@/bin" << "C:\\DOLVU\\DOLVU2.EXE" << windowsSet
                                  << "" << QStringList{} << QStringList{notFound};
    QTest::newRow("a folder as viewer") << "prefix" << "@/bin" << "C:\\DOLVU\\DATA" << windowsSet
                                        << "" << QStringList{} << QStringList{notFound};
    QTest::newRow("no wine on PATH") << "prefix" << "@/nowine" << "C:\\DOLVU\\DOLVU.EXE" << windowsSet
                                     << "" << QStringList{} << QStringList{needsWine};
    QTest::newRow("wine on PATH without execute permission") << "prefix" << "@/plainwine" << dolvu << ""
                                                             << "" << QStringList{} << QStringList{needsWine};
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
    QFETCH(QStringList, messages);
    const QString root = m_settings->root();
    const test::ScopedEnvironment winePrefix("WINEPREFIX",
                                             prefix == "~" ? QByteArray() : QFile::encodeName(path(prefix)));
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
        QCOMPARE(message.icon, message.text == needsWine ? QMessageBox::Warning : QMessageBox::NoIcon);
        QCOMPARE(message.title, QStringLiteral("PVD"));
        QCOMPARE(message.buttons.size(), 1);
    }
    if (program.isEmpty()) {
        QVERIFY(test::noRecordAppears(path("record"), m_settings->root()));
    } else {
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(path("record")), 10000);
        const test::ViewerRecord record = test::readViewerRecord(path("record"));
        QVERIFY(record.valid);
        QCOMPARE(record.programName, QFile::encodeName(expand(program, root)));
        QList<QByteArray> expected;
        for (const QString& argument : arguments)
            expected << QFile::encodeName(expand(argument, root));
        QCOMPARE(record.arguments, expected);
        QCOMPARE(record.folder, QFile::encodeName(path("work")));
    }
    QCOMPARE(QDir(path("work")).entryList({"marker*"}), QStringList{});
    QCOMPARE(test::childProcesses(), QStringList{});
    // The settings file, and the paths loaded from it, stay as they were.
    QCOMPARE(test::fileStamp(m_settings->filePath()), stamp);
    QCOMPARE(m_settings->read(), settingsFile);
    QCOMPARE(launcherState().ViewerPath, expand(viewer, root));
    QCOMPARE(launcherState().CurrentDataFile, expand(dataFile, root));
}

QTEST_MAIN(TestWineLaunching)
#include "test_wine_launching.moc"
