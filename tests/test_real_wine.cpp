// EXECUTE with a real Windows viewer run by the real Wine: two small recording viewers, one
// of the Unicode and one of the ANSI functions, built here from C source with the MinGW-w64
// cross compiler, in a throwaway Wine prefix. Each writes down beside itself the command
// line and argument text it got, its code page and current folder, and whether it could
// open and read its data file. Both dialogs reach the viewer and its data through the
// prefix's drive C:. Skipped only where wine cannot run at all.
#include "test_support.h"
#include "viewer_record.h"

#include "dialogs/registration_dialog.h"
#include "dialogs/viewer_location_dialog.h"
#include "folder_tree.h"
#include "main_window/main_window.h"
#include "platform/text_codec.h"
#include "platform/wine_prefix.h"
#include "program/application_setup.h"
#include "settings/launcher_state.h"
#include "toolkit/directory_list.h"
#include "toolkit/drive_list.h"
#include "toolkit/drop_down_list.h"
#include "toolkit/file_list.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTest>

#include <memory>
#include <optional>

namespace {

// The Windows viewers, one of the Unicode functions, one of the ANSI ones (as DOLVU.EXE
// is): each writes, beside itself, <its file name>.txt (whole, by a rename) holding
// "command <GetCommandLine>", "text <lpCmdLine of WinMain>", "folder <its current
// directory>", "codepage <GetACP>", "opened <0 or 1>" and "first <the data file's first
// line>", each on a line of its own: in UTF-8 from the Unicode viewer, in the ANSI code
// page from the other. The data file it opens is its argument text, as a viewer started
// by WinExec takes it.
const char unicodeViewerSource[] = R"(
#include <windows.h>
#include <stdio.h>
#include <string.h>
#include <wchar.h>

static void put(FILE* file, const char* name, const wchar_t* value)
{
    char bytes[4096];
    int length = WideCharToMultiByte(CP_UTF8, 0, value, -1, bytes, sizeof bytes, NULL, NULL);
    fprintf(file, "%s %s\n", name, length > 0 ? bytes : "");
}

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE previous, PWSTR text, int show)
{
    wchar_t record[MAX_PATH + 16], part[MAX_PATH + 16], first[256] = L"", folder[MAX_PATH] = L"";
    GetModuleFileNameW(NULL, record, MAX_PATH);
    wcscpy(part, record);
    wcscat(record, L".txt");
    wcscat(part, L".part");
    GetCurrentDirectoryW(MAX_PATH, folder);
    int opened = 0;
    FILE* data = _wfopen(text, L"r");
    if (data != NULL) {
        opened = 1;
        if (fgetws(first, 256, data) == NULL)
            first[0] = 0;
        first[wcscspn(first, L"\r\n")] = 0;
        fclose(data);
    }
    FILE* file = _wfopen(part, L"wb");
    if (file == NULL)
        return 1;
    put(file, "command", GetCommandLineW());
    put(file, "text", text);
    put(file, "folder", folder);
    fprintf(file, "codepage %u\nopened %d\n", GetACP(), opened);
    put(file, "first", first);
    fclose(file);
    return MoveFileExW(part, record, MOVEFILE_REPLACE_EXISTING) ? 0 : 1;
}
)";

const char ansiViewerSource[] = R"(
#include <windows.h>
#include <stdio.h>
#include <string.h>

int WINAPI WinMain(HINSTANCE instance, HINSTANCE previous, LPSTR text, int show)
{
    char record[MAX_PATH + 16], part[MAX_PATH + 16], first[256] = "", folder[MAX_PATH] = "";
    GetModuleFileNameA(NULL, record, MAX_PATH);
    strcpy(part, record);
    strcat(record, ".txt");
    strcat(part, ".part");
    GetCurrentDirectoryA(MAX_PATH, folder);
    int opened = 0;
    FILE* data = fopen(text, "r");
    if (data != NULL) {
        opened = 1;
        if (fgets(first, 256, data) == NULL)
            first[0] = 0;
        first[strcspn(first, "\r\n")] = 0;
        fclose(data);
    }
    FILE* file = fopen(part, "wb");
    if (file == NULL)
        return 1;
    fprintf(file, "command %s\ntext %s\nfolder %s\ncodepage %u\nopened %d\nfirst %s\n", GetCommandLineA(), text,
            folder, GetACP(), opened, first);
    fclose(file);
    return MoveFileExA(part, record, MOVEFILE_REPLACE_EXISTING) ? 0 : 1;
}
)";

// How long a test waits for Wine: its first start in a new prefix takes a minute on a machine
// whose every core is busy, later ones some seconds.
constexpr int wineWaitMs = 300000;

// Runs a program to its end within `timeoutMs`; true when it exited with 0.
bool run(const QString& program, const QStringList& arguments, int timeoutMs, QByteArray* output = nullptr)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    const bool finished = process.waitForFinished(timeoutMs);
    if (output != nullptr)
        *output = process.readAll();
    if (!finished) {
        process.kill();
        process.waitForFinished();
    }
    return finished && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

QMap<QByteArray, QByteArray> readRecord(const QString& path)
{
    QFile file(path);
    QMap<QByteArray, QByteArray> fields;
    if (!file.open(QIODevice::ReadOnly))
        return fields;
    for (const QByteArray& line : file.readAll().split('\n')) {
        const qsizetype blank = line.indexOf(' ');
        if (blank > 0)
            fields.insert(line.left(blank), line.mid(blank + 1));
    }
    return fields;
}

} // namespace

class TestRealWine : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void windowsViewerOpensTheDataFile_data();
    void windowsViewerOpensTheDataFile();
    void dialogsReachTheViewerThroughDriveC_data();
    void dialogsReachTheViewerThroughDriveC();
    void pathsAreMappedAsWinepathMapsThem_data();
    void pathsAreMappedAsWinepathMapsThem();

private:
    QString path(const QString& name) const { return m_settings->root() + "/" + name; }

    std::unique_ptr<test::TemporarySettings> m_settings;
    std::vector<std::unique_ptr<test::ScopedEnvironment>> m_environment;
    QString m_wine;
};

void TestRealWine::initTestCase()
{
    setUpProgram(*qApp);
    m_wine = QStandardPaths::findExecutable("wine");
    QByteArray output;
    if (m_wine.isEmpty() || !run(m_wine, {"--version"}, 60000, &output))
        QSKIP(qPrintable("wine cannot run here (" + (m_wine.isEmpty() ? QString("not on PATH") : output.trimmed())
                         + "); install it with tools/setup.sh --test"));
    const QString compiler = QStandardPaths::findExecutable("x86_64-w64-mingw32-gcc");
    QVERIFY2(!compiler.isEmpty(), "x86_64-w64-mingw32-gcc is missing; install it with tools/setup.sh --test");

    m_settings = std::make_unique<test::TemporarySettings>();
    // A prefix of its own, which Wine sets up at the first start; the viewer's folder is
    // copied into its drive C beforehand, as a user copies it from Windows.
    const auto set = [this](const char* name, const QByteArray& value) {
        m_environment.push_back(std::make_unique<test::ScopedEnvironment>(name, value));
    };
    set("WINEPREFIX", QFile::encodeName(path("prefix")));
    set("WINEDEBUG", "-all");
    // No offer to install .NET and HTML support, no menu entries for the desktop; and a
    // home of its own, which Wine links the prefix's user folders to.
    set("WINEDLLOVERRIDES", "mscoree,mshtml=;winemenubuilder.exe=d");
    set("HOME", QFile::encodeName(path("home")));
    set("DISPLAY", QByteArray());
    set("WAYLAND_DISPLAY", QByteArray());
    // Wine is started in a locale of its own for a Windows viewer; the tests run in one
    // whose code page has no Japanese, where Wine would give an ANSI viewer "???".
    set("LC_ALL", "C.UTF-8");
    QVERIFY(QDir().mkpath(path("prefix/drive_c/Dolvu/Data")));
    // The prefix's drive links, which Wine keeps: C: and Z: as Wine makes them, and a drive
    // D: of a folder elsewhere, as a user may add one.
    QVERIFY(QDir().mkpath(path("prefix/dosdevices")));
    QVERIFY(QDir().mkpath(path("media")));
    QVERIFY(QFile::link("../drive_c", path("prefix/dosdevices/c:")));
    QVERIFY(QFile::link(path("media"), path("prefix/dosdevices/d:")));
    QVERIFY(QFile::link("/", path("prefix/dosdevices/z:")));
    QVERIFY(QDir().mkpath(path("work")));
    QVERIFY(QDir().mkpath(path("home")));
    QVERIFY(QDir().mkpath(path("my data")));
    const std::pair<const char*, const char*> dataFiles[] = {
        {"prefix/drive_c/Dolvu/Data/Set1.lzh", "set one\r\n"},
        {"prefix/drive_c/Dolvu/Data/A B.LZH", "one blank\r\n"},
        {"prefix/drive_c/Dolvu/Data/A   B.LZH", "three blanks\r\n"},
        {"prefix/drive_c/Dolvu/Data/TRAIL.LZH", "blank after\r\n"},
        {"prefix/drive_c/Dolvu/Data/日本語.LZH", "nihongo\r\n"},
        {"my data/set 2.lzh", "set two\n"},
        {"my data/ lead.lzh", "blank before\n"},
    };
    for (const auto& [name, text] : dataFiles)
        QVERIFY(test::writeFile(path(QString::fromUtf8(name)), text, false));
    QVERIFY(test::writeFile(path("unicode.c"), unicodeViewerSource, false));
    QVERIFY(test::writeFile(path("ansi.c"), ansiViewerSource, false));
    QVERIFY2(run(compiler,
                 {"-municode", "-mwindows", "-O1", "-o", path("prefix/drive_c/Dolvu/dolvu.exe"), path("unicode.c")},
                 wineWaitMs, &output),
             output.constData());
    QVERIFY2(run(compiler, {"-mwindows", "-O1", "-o", path("prefix/drive_c/Dolvu/ansi.exe"), path("ansi.c")},
                 wineWaitMs, &output),
             output.constData());
    // A copy in a folder with a blank, as under C:\Program Files.
    QVERIFY(QDir().mkpath(path("prefix/drive_c/Program Files/Dolvu")));
    QVERIFY(QFile::copy(path("prefix/drive_c/Dolvu/dolvu.exe"), path("prefix/drive_c/Program Files/Dolvu/dolvu.exe")));
    // One wineserver for the prefix while the tests run, not one started anew for each Wine
    // program once the last one has gone: it goes in cleanupTestCase.
    const QString wineserver = QStandardPaths::findExecutable("wineserver");
    QVERIFY2(!wineserver.isEmpty() && run(wineserver, {"-p"}, wineWaitMs, &output), output.constData());
}

void TestRealWine::cleanupTestCase()
{
    if (m_settings == nullptr)
        return;
    // The prefix's wineserver, and with it whatever Wine still runs there, goes with the prefix.
    const QString wineserver = QStandardPaths::findExecutable("wineserver");
    if (!wineserver.isEmpty())
        run(wineserver, {"-k"}, 60000);
    m_settings.reset();
    m_environment.clear();
}

void TestRealWine::windowsViewerOpensTheDataFile_data()
{
    // clang-format off
    QTest::addColumn<QString>("viewer");   // the settings file's PATH; "@" is the scratch folder
    QTest::addColumn<QString>("dataFile"); // its 1b of SEC1
    // What Windows' WinExec(ViewerPath + " " + CurrentDataFile) gives the viewer: its command
    // line, and the argument text WinMain gets of it. "%" is the scratch folder with backslashes.
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("firstLine");

    const QString unicode = "C:\\DOLVU\\DOLVU.EXE";
    const QString ansi = "C:\\DOLVU\\ANSI.EXE";
    const QString linuxViewer = "@/prefix/drive_c/Dolvu/dolvu.exe";

    QTest::newRow("catalogue copied from Windows, letter case as Windows wrote it")
        << unicode << "C:\\DOLVU\\DATA\\SET1.LZH"
        << "C:\\DOLVU\\DOLVU.EXE C:\\DOLVU\\DATA\\SET1.LZH" << "C:\\DOLVU\\DATA\\SET1.LZH" << "set one";
    QTest::newRow("one blank in the data file")
        << unicode << "C:\\DOLVU\\DATA\\A B.LZH"
        << "C:\\DOLVU\\DOLVU.EXE C:\\DOLVU\\DATA\\A B.LZH" << "C:\\DOLVU\\DATA\\A B.LZH" << "one blank";
    QTest::newRow("ANSI viewer, one blank in the data file")
        << ansi << "C:\\DOLVU\\DATA\\A B.LZH"
        << "C:\\DOLVU\\ANSI.EXE C:\\DOLVU\\DATA\\A B.LZH" << "C:\\DOLVU\\DATA\\A B.LZH" << "one blank";
    QTest::newRow("several blanks in a row")
        << unicode << "C:\\DOLVU\\DATA\\A   B.LZH"
        << "C:\\DOLVU\\DOLVU.EXE C:\\DOLVU\\DATA\\A   B.LZH" << "C:\\DOLVU\\DATA\\A   B.LZH" << "three blanks";
    QTest::newRow("a blank at the end")
        << unicode << "C:\\DOLVU\\DATA\\TRAIL.LZH "
        << "C:\\DOLVU\\DOLVU.EXE C:\\DOLVU\\DATA\\TRAIL.LZH " << "C:\\DOLVU\\DATA\\TRAIL.LZH " << "blank after";
    QTest::newRow("a blank at the start of the file name, Linux paths")
        << linuxViewer << "@/my data/ lead.lzh"
        << "C:\\Dolvu\\dolvu.exe Z:%\\my data\\ lead.lzh" << "Z:%\\my data\\ lead.lzh" << "blank before";
    QTest::newRow("Linux paths, a blank in the data file's")
        << linuxViewer << "@/my data/set 2.lzh"
        << "C:\\Dolvu\\dolvu.exe Z:%\\my data\\set 2.lzh" << "Z:%\\my data\\set 2.lzh" << "set two";
    QTest::newRow("Linux data file on drive C")
        << "C:\\Dolvu\\dolvu.exe" << "@/prefix/drive_c/Dolvu/Data/Set1.lzh"
        << "C:\\Dolvu\\dolvu.exe C:\\Dolvu\\Data\\Set1.lzh" << "C:\\Dolvu\\Data\\Set1.lzh" << "set one";
    QTest::newRow("Japanese name")
        << unicode << "C:\\DOLVU\\DATA\\日本語.LZH"
        << "C:\\DOLVU\\DOLVU.EXE C:\\DOLVU\\DATA\\日本語.LZH" << "C:\\DOLVU\\DATA\\日本語.LZH" << "nihongo";
    QTest::newRow("ANSI viewer, Japanese name in the Japanese code page")
        << ansi << "C:\\DOLVU\\DATA\\日本語.LZH"
        << "C:\\DOLVU\\ANSI.EXE C:\\DOLVU\\DATA\\日本語.LZH" << "C:\\DOLVU\\DATA\\日本語.LZH" << "nihongo";
    QTest::newRow("no data file chosen: no argument text")
        << unicode << "" << "C:\\DOLVU\\DOLVU.EXE " << "" << "";
    // Unquoted, Windows would take the rest of the viewer's path for its argument text.
    QTest::newRow("a blank in the viewer's path, which alone is quoted")
        << "C:\\Program Files\\Dolvu\\dolvu.exe" << "C:\\DOLVU\\DATA\\A B.LZH"
        << "\"C:\\Program Files\\Dolvu\\dolvu.exe\" C:\\DOLVU\\DATA\\A B.LZH" << "C:\\DOLVU\\DATA\\A B.LZH"
        << "one blank";
    // clang-format on
}

void TestRealWine::windowsViewerOpensTheDataFile()
{
    QFETCH(QString, viewer);
    QFETCH(QString, dataFile);
    QFETCH(QString, command);
    QFETCH(QString, text);
    QFETCH(QString, firstLine);
    const QString root = m_settings->root();
    const QString windowsRoot = QString(root).replace('/', '\\');
    viewer.replace("@", root);
    dataFile.replace("@", root);
    command.replace("%", windowsRoot);
    text.replace("%", windowsRoot);
    const bool ansi = viewer.endsWith("ANSI.EXE");
    const bool programFiles = viewer.contains("Program Files");
    const QString folder = programFiles ? "prefix/drive_c/Program Files/Dolvu/" : "prefix/drive_c/Dolvu/";
    const QString record = path(folder + (ansi ? "ansi.exe.txt" : "dolvu.exe.txt"));
    QFile::remove(record);
    m_settings->write("[DOLVU]\r\nPATH=" + viewer.toUtf8() + "\r\n[SEC1]\r\n1b=" + dataFile.toUtf8() + "\r\n");
    const QString previousFolder = QDir::currentPath();
    QVERIFY(QDir::setCurrent(path("work")));
    MainWindow window;
    QVERIFY(test::showActive(&window));
    window.findChild<toolkit::DropDownList*>("Combo1")->setListIndex(0);
    // The settings file drops the blanks at a value's end, as Windows' profile functions
    // do: such a data file comes from the registration dialog's lists, which set it so.
    if (dataFile.endsWith(' '))
        launcherState().CurrentDataFile = dataFile;
    QCOMPARE(launcherState().CurrentDataFile, dataFile);
    test::MessageRecorder messages;

    QTest::mouseClick(window.findChild<QPushButton*>("Command1"), Qt::LeftButton);
    QVERIFY(test::waitForWindowWork());
    QDir::setCurrent(previousFolder);

    QCOMPARE(messages.texts(), QStringList{});
    // A cold prefix takes Wine 10 to 20 seconds to set up here, a minute with every core busy.
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(record), wineWaitMs);
    const QMap<QByteArray, QByteArray> fields = readRecord(record);
    // Byte for byte: UTF-8 from the Unicode viewer, code page 932 from the ANSI one.
    const auto bytes = [ansi](const QString& value) {
        return ansi ? platform::encodeText(value, platform::TextEncoding::ShiftJis).value_or("?") : value.toUtf8();
    };
    QCOMPARE(fields.value("command"), bytes(command));
    QCOMPARE(fields.value("text"), bytes(text));
    QCOMPARE(fields.value("codepage"), QByteArray("932"));
    // It runs in its own folder, as it did on Windows.
    QCOMPARE(fields.value("folder"), QByteArray(programFiles ? "C:\\Program Files\\Dolvu" : "C:\\Dolvu"));
    QCOMPARE(fields.value("opened"), QByteArray(dataFile.isEmpty() ? "0" : "1"));
    QCOMPARE(fields.value("first"), bytes(firstLine));
}

void TestRealWine::dialogsReachTheViewerThroughDriveC_data()
{
    QTest::addColumn<bool>("registration"); // which dialog: registration, else viewer location
    QTest::addColumn<QString>("picked");    // the path the dialog keeps, in Windows form

    QTest::newRow("viewer location dialog") << false << "C:\\Dolvu\\dolvu.exe";
    QTest::newRow("registration dialog") << true << "C:\\Dolvu\\Data\\Set1.lzh";
}

// A user who copied the viewer's folder from Windows picks drive C: in a dialog's drive
// list, walks to the file, and EXECUTE starts the viewer with it.
void TestRealWine::dialogsReachTheViewerThroughDriveC()
{
    QFETCH(bool, registration);
    QFETCH(QString, picked);
    const QString record = path("prefix/drive_c/Dolvu/dolvu.exe.txt");
    QFile::remove(record);
    m_settings->write(registration ? "[DOLVU]\r\nPATH=C:\\DOLVU\\DOLVU.EXE\r\n"
                                   : "[SEC1]\r\n1b=C:\\DOLVU\\DATA\\SET1.LZH\r\n");
    const QString previousFolder = QDir::currentPath();
    QVERIFY(QDir::setCurrent(path("work")));
    MainWindow window;
    QVERIFY(test::showActive(&window));
    window.findChild<toolkit::DropDownList*>("Combo1")->setListIndex(0);
    std::unique_ptr<QWidget> dialog;
    if (registration)
        dialog = std::make_unique<RegistrationDialog>(&window);
    else
        dialog = std::make_unique<ViewerLocationDialog>(&window);
    QVERIFY(test::showActive(dialog.get()));
    auto* drives = dialog->findChild<toolkit::DriveList*>("Drive1");
    auto* directories = dialog->findChild<toolkit::DirectoryList*>("Dir1");
    auto* files = dialog->findChild<toolkit::FileList*>("File1");
    QVERIFY(test::waitForWindowWork());

    // After the volumes, the prefix's drives by letter; not Z:, whose files "/" holds.
    const QStringList offered = drives->drives();
    QCOMPARE(offered.first(), QStringLiteral("/"));
    QCOMPARE(offered.mid(offered.size() - 2), (QStringList{"C:", "D:"}));
    test::pickItem(drives, drives->findText("C:"));
    QCOMPARE(directories->path(), path("prefix/drive_c"));
    test::doubleClickRow(directories, "Dolvu");
    if (registration)
        test::doubleClickRow(directories, "Data");
    test::clickRow(files, registration ? "Set1.lzh" : "dolvu.exe");

    QCOMPARE(dialog->findChild<QLabel*>("Label1")->text(), picked);
    QCOMPARE(registration ? launcherState().CurrentDataFile : launcherState().ViewerPath, picked);
    // CANCEL of the registration dialog keeps the data file picked; OK of the other saves the viewer.
    QTest::mouseClick(dialog->findChild<QPushButton*>("Command1"), Qt::LeftButton);
    QVERIFY(test::waitForWindowWork());
    if (!registration)
        QVERIFY(m_settings->read().contains("PATH=" + picked.toUtf8()));
    dialog.reset();
    test::MessageRecorder messages;

    QTest::mouseClick(window.findChild<QPushButton*>("Command1"), Qt::LeftButton);
    QVERIFY(test::waitForWindowWork());
    QDir::setCurrent(previousFolder);

    QCOMPARE(messages.texts(), QStringList{});
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(record), wineWaitMs);
    const QMap<QByteArray, QByteArray> fields = readRecord(record);
    QCOMPARE(fields.value("opened"), QByteArray("1"));
    QCOMPARE(fields.value("first"), QByteArray("set one"));
}

void TestRealWine::pathsAreMappedAsWinepathMapsThem_data()
{
    // clang-format off
    QTest::addColumn<QString>("direction"); // "-w": Linux to Windows form, "-u": the other way
    QTest::addColumn<QString>("path");      // "@" is the scratch folder, "%" that with backslashes

    QTest::newRow("to Windows: the root folder") << "-w" << "/";
    QTest::newRow("to Windows: drive C itself") << "-w" << "@/prefix/drive_c";
    QTest::newRow("to Windows: a file on drive C") << "-w" << "@/prefix/drive_c/Dolvu/Data/Set1.lzh";
    QTest::newRow("to Windows: through the drive link") << "-w" << "@/prefix/dosdevices/c:/Dolvu";
    QTest::newRow("to Windows: missing folders on drive C") << "-w" << "@/prefix/drive_c/Dolvu/New Sets/a b.lzh";
    QTest::newRow("to Windows: a blank, on drive Z") << "-w" << "@/my data/set 2.lzh";
    QTest::newRow("to Windows: relative, from the current directory") << "-w" << "../prefix/drive_c/Dolvu";
    QTest::newRow("to Linux: letter case as Windows wrote it") << "-u" << "C:\\DOLVU\\DATA\\SET1.LZH";
    QTest::newRow("to Linux: lower case and slashes") << "-u" << "c:/dolvu/data/set1.lzh";
    QTest::newRow("to Linux: drive Z, other letter case") << "-u" << "Z:%\\MY DATA\\Set 2.LZH";
    // clang-format on
}

// The mapping is read from the prefix's links; Wine's own winepath is the reference.
void TestRealWine::pathsAreMappedAsWinepathMapsThem()
{
    QFETCH(QString, direction);
    QFETCH(QString, path);
    const QString root = m_settings->root();
    path.replace("%", QString(root).replace('/', '\\')).replace("@", root);
    const QString previousFolder = QDir::currentPath();
    QVERIFY(QDir::setCurrent(this->path("work")));
    const QByteArray prefix = QFile::encodeName(this->path("prefix"));
    QByteArray output;
    const bool ran = run(QStandardPaths::findExecutable("winepath"), {direction, path}, wineWaitMs, &output);
    const QByteArray mine = direction == "-w" ? platform::windowsPathOf(QFile::encodeName(path), prefix)
                                              : platform::linuxPathOf(path, prefix).path;
    QDir::setCurrent(previousFolder);
    QVERIFY2(ran, output.constData());
    const QByteArray winepath = output.trimmed();
    if (direction == "-w") {
        QCOMPARE(mine, winepath);
    } else {
        // winepath names the file through the drive link; the same file either way.
        QVERIFY(!mine.isEmpty());
        QCOMPARE(QFileInfo(QFile::decodeName(mine)).canonicalFilePath(),
                 QFileInfo(QFile::decodeName(winepath)).canonicalFilePath());
        QVERIFY(QFileInfo::exists(QFile::decodeName(mine)));
    }
}

QTEST_MAIN(TestRealWine)
#include "test_real_wine.moc"
