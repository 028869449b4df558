// EXECUTE with a real Windows viewer run by the real Wine: two small recording viewers, one
// of the Unicode and one of the ANSI functions, built here from C source with the MinGW-w64
// cross compiler, in a throwaway Wine prefix. Each writes down beside itself the command
// line and argument text it got, its code page and current folder, and whether it could
// open and read its data file. Both dialogs reach the viewer and its data through the
// prefix's drive C:. Skipped only where wine cannot run at all.
#include "test_support.h"
#include "viewer_record.h"
#include "viewers/dos_record.h"

#include "dialogs/registration_dialog.h"
#include "dialogs/viewer_location_dialog.h"
#include "folder_tree.h"
#include "main_window/main_window.h"
#include "platform/text_codec.h"
#include "platform/wine_drives.h"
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
#include <QRegularExpression>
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

// How long a start through Wine may take: a minute and more where Wine first sets up a
// prefix on a busy machine; a start that works takes seconds.
constexpr int wineStartLimitMs = 300000;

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
    void oldViewersRunAsWindowsRanThem_data();
    void oldViewersRunAsWindowsRanThem();
    void damagedViewerGivesWindowsResult_data();
    void damagedViewerGivesWindowsResult();
    void ansiViewerGetsJapaneseNamesThroughPvdsOwnLocale();
    void wineFailureReachesTheUser();
    void viewerWhoseLibraryIsMissingIsReported();
    void prefixMadeWithoutThe32BitSideIsMended();
    void without32BitSideNothingStarts();

private:
    // Presses EXECUTE with `viewer` and `dataFile` in the catalogue, from the work folder,
    // and gives the texts of the messages shown for it.
    QStringList execute(const QString& viewer, const QString& dataFile);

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
                 wineStartLimitMs, &output),
             output.constData());
    QVERIFY2(run(compiler, {"-mwindows", "-O1", "-o", path("prefix/drive_c/Dolvu/ansi.exe"), path("ansi.c")},
                 wineStartLimitMs, &output),
             output.constData());
    const QString compiler32 = QStandardPaths::findExecutable("i686-w64-mingw32-gcc");
    QVERIFY2(!compiler32.isEmpty(), "i686-w64-mingw32-gcc is missing; install it with tools/setup.sh --test");
    QVERIFY2(run(compiler32, {"-mwindows", "-O1", "-o", path("prefix/drive_c/Dolvu/ansi32.exe"), path("ansi.c")},
                 120000, &output),
             output.constData());
    // A copy in a folder with a blank, as under C:\Program Files.
    QVERIFY(QDir().mkpath(path("prefix/drive_c/Program Files/Dolvu")));
    QVERIFY(QFile::copy(path("prefix/drive_c/Dolvu/dolvu.exe"), path("prefix/drive_c/Program Files/Dolvu/dolvu.exe")));
    // One wineserver for the prefix while the tests run, not one started anew for each Wine
    // program once the last one has gone: it goes in cleanupTestCase.
    const QString wineserver = QStandardPaths::findExecutable("wineserver");
    QVERIFY2(!wineserver.isEmpty() && run(wineserver, {"-p"}, wineStartLimitMs, &output), output.constData());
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
    const QString ansi32 = "C:\\DOLVU\\ANSI32.EXE";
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
    // The most likely kind of viewer from Windows: a 32-bit one, run by Wine's 32-bit side.
    QTest::newRow("32-bit ANSI viewer, plain path")
        << ansi32 << "C:\\DOLVU\\DATA\\SET1.LZH"
        << "C:\\DOLVU\\ANSI32.EXE C:\\DOLVU\\DATA\\SET1.LZH" << "C:\\DOLVU\\DATA\\SET1.LZH" << "set one";
    QTest::newRow("32-bit ANSI viewer, Japanese name in the Japanese code page")
        << ansi32 << "C:\\DOLVU\\DATA\\日本語.LZH"
        << "C:\\DOLVU\\ANSI32.EXE C:\\DOLVU\\DATA\\日本語.LZH" << "C:\\DOLVU\\DATA\\日本語.LZH" << "nihongo";
    QTest::newRow("32-bit ANSI viewer, one blank in the data file")
        << ansi32 << "C:\\DOLVU\\DATA\\A B.LZH"
        << "C:\\DOLVU\\ANSI32.EXE C:\\DOLVU\\DATA\\A B.LZH" << "C:\\DOLVU\\DATA\\A B.LZH" << "one blank";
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
    const bool ansi = viewer.contains("ANSI");
    const bool programFiles = viewer.contains("Program Files");
    const QString folder = programFiles ? "prefix/drive_c/Program Files/Dolvu/" : "prefix/drive_c/Dolvu/";
    const QString record = path(folder + viewer.section(QRegularExpression("[\\\\/]"), -1).toLower() + ".txt");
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
    QVERIFY(test::waitForWindowWork(wineStartLimitMs));
    QDir::setCurrent(previousFolder);

    QCOMPARE(messages.texts(), QStringList{});
    // A cold prefix takes Wine 10 to 20 seconds to set up here.
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(record), wineStartLimitMs);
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
    QVERIFY(test::waitForWindowWork(wineStartLimitMs));
    QDir::setCurrent(previousFolder);

    QCOMPARE(messages.texts(), QStringList{});
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(record), wineStartLimitMs);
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
    const bool ran = run(QStandardPaths::findExecutable("winepath"), {direction, path}, wineStartLimitMs, &output);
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

QStringList TestRealWine::execute(const QString& viewer, const QString& dataFile)
{
    m_settings->write("[DOLVU]\r\nPATH=" + viewer.toUtf8() + "\r\n[SEC1]\r\n1b=" + dataFile.toUtf8() + "\r\n");
    const QString previousFolder = QDir::currentPath();
    QDir::setCurrent(path("work"));
    MainWindow window;
    if (!test::showActive(&window))
        return {"the window did not show"};
    window.findChild<toolkit::DropDownList*>("Combo1")->setListIndex(0);
    test::MessageRecorder messages;
    QTest::mouseClick(window.findChild<QPushButton*>("Command1"), Qt::LeftButton);
    const bool done = test::waitForWindowWork(wineStartLimitMs);
    QDir::setCurrent(previousFolder);
    return done ? messages.texts() : QStringList{"the start did not come back"};
}

void TestRealWine::oldViewersRunAsWindowsRanThem_data()
{
    // clang-format off
    QTest::addColumn<QString>("viewer");   // the recording viewer, copied into C:\DOLVU
    QTest::addColumn<QString>("dataFile"); // its 1b of SEC1
    QTest::addColumn<QByteArray>("tail");  // the command tail it got, in code page 932
    QTest::addColumn<bool>("opened");      // whether it could open the data file
    QTest::addColumn<QString>("refused");  // the start's message, with nothing started; "" for none

    // Wine's 16-bit task gives the argument text without the blank before it and with a
    // zero byte at its end that the length counts; DOS gives the blank and the text.
    QTest::newRow("16-bit Windows viewer, plain path")
        << "VIEW16.EXE" << "C:\\DOLVU\\DATA\\SET1.LZH" << QByteArray("C:\\DOLVU\\DATA\\SET1.LZH") + '\0'  << true << "";
    QTest::newRow("16-bit Windows viewer, a blank in the data file")
        << "VIEW16.EXE" << "C:\\DOLVU\\DATA\\A B.LZH" << QByteArray("C:\\DOLVU\\DATA\\A B.LZH") + '\0'  << true << "";
    QTest::newRow("16-bit Windows viewer, Japanese name in the Japanese code page")
        << "VIEW16.EXE" << "C:\\DOLVU\\DATA\\日本語.LZH"
        << QByteArray("C:\\DOLVU\\DATA\\\x93\xfa\x96\x7b\x8c\xea.LZH") + '\0'  << true << "";
    QTest::newRow("DOS viewer in DOSBox, plain path")
        << "DOSVIEW.EXE" << "C:\\DOLVU\\DATA\\SET1.LZH" << QByteArray(" C:\\DOLVU\\DATA\\SET1.LZH") << true << "";
    QTest::newRow("DOS viewer in DOSBox, no data file")
        << "DOSVIEW.EXE" << "" << QByteArray() << false << "";
    QTest::newRow("DOS viewer, a blank in the data file: refused, naming it")
        << "DOSVIEW.EXE" << "C:\\DOLVU\\DATA\\A B.LZH" << QByteArray() << false << "C:\\DOLVU\\DATA\\A B.LZH";
    QTest::newRow("DOS viewer, a Japanese name: refused, naming it")
        << "DOSVIEW.EXE" << "C:\\DOLVU\\DATA\\日本語.LZH" << QByteArray() << false << "C:\\DOLVU\\DATA\\日本語.LZH";
    // clang-format on
}

// The viewers of the days of DOS and Windows 3.1 run after EXECUTE: a 16-bit Windows one
// through Wine's 32-bit side, a DOS one in DOSBox (headless here), each in its own folder
// with the command line WinExec gives it.
void TestRealWine::oldViewersRunAsWindowsRanThem()
{
#if defined(DOS_VIEWER) && defined(WIN16_VIEWER)
    QFETCH(QString, viewer);
    QFETCH(QString, dataFile);
    QFETCH(QByteArray, tail);
    QFETCH(bool, opened);
    QFETCH(QString, refused);
    const bool dos = viewer == "DOSVIEW.EXE";
    if (dos && QStandardPaths::findExecutable("dosbox").isEmpty())
        QSKIP("dosbox is missing; install it with tools/setup.sh --test");
    const QString copy = path("prefix/drive_c/Dolvu/" + viewer);
    const QString record = copy.chopped(3) + "TXT";
    QFile::remove(copy);
    QFile::remove(record);
    QVERIFY(QFile::copy(dos ? DOS_VIEWER : WIN16_VIEWER, copy));
    const test::ScopedEnvironment video("SDL_VIDEODRIVER", "dummy");
    const test::ScopedEnvironment audio("SDL_AUDIODRIVER", "dummy");

    const QStringList messages = execute("C:\\DOLVU\\" + viewer, dataFile);

    if (!refused.isEmpty()) {
        QCOMPARE(messages.size(), 1);
        QVERIFY2(messages.first().startsWith("DOLVU.EXEはDOSのプログラムです。\n" + refused + "\n"),
                 qPrintable(messages.first()));
        QVERIFY(test::noRecordAppears(record, m_settings->root()));
        return;
    }
    QCOMPARE(messages, QStringList{});
    QTRY_VERIFY_WITH_TIMEOUT(test::readDosRecord(record).has_value(), wineStartLimitMs);
    const test::DosRecord got = *test::readDosRecord(record);
    QCOMPARE(got.tail, tail);
    // Wine gives the folder as the disk has it, DOS in capitals.
    QCOMPARE(got.folder, QByteArray(dos ? "C:\\DOLVU" : "C:\\Dolvu"));
    QCOMPARE(got.opened, opened);
#else
    QSKIP("the DOS and 16-bit Windows viewers are not built here: install nasm (tools/setup.sh --test)");
#endif
}

void TestRealWine::damagedViewerGivesWindowsResult_data()
{
    QTest::addColumn<QString>("from"); // the viewer it is cut from
    QTest::addColumn<int>("length");   // how much of it is kept; 0: up to its PE header and 10 bytes

    QTest::newRow("32-bit viewer cut after its headers, which Wine refuses") << "ansi32.exe" << 1024;
    QTest::newRow("64-bit viewer cut after its headers, which Wine refuses") << "dolvu.exe" << 1024;
    QTest::newRow("viewer cut inside its PE header, never handed to Wine") << "ansi32.exe" << 0;
}

// A damaged program gives what Windows gives for it, 0, and the Part's message for 0.
void TestRealWine::damagedViewerGivesWindowsResult()
{
    QFETCH(QString, from);
    QFETCH(int, length);
    QFile whole(path("prefix/drive_c/Dolvu/" + from));
    QVERIFY(whole.open(QIODevice::ReadOnly));
    QByteArray image = whole.readAll();
    const quint32 peOffset = quint8(image.at(0x3C)) | quint32(quint8(image.at(0x3D))) << 8;
    image.truncate(length > 0 ? length : qsizetype(peOffset) + 10);
    QVERIFY(test::writeFile(path("prefix/drive_c/Dolvu/cut.exe"), image, true));

    QCOMPARE(execute("C:\\DOLVU\\CUT.EXE", "C:\\DOLVU\\DATA\\SET1.LZH"), QStringList{"メモリ不足です。"});
    QVERIFY(!QFile::exists(path("prefix/drive_c/Dolvu/cut.exe.txt")));
}

// Where the machine has no Japanese locale (here: the C library looks for locales in an
// empty folder, for PVD and for what it starts), Wine gets PVD's own, which the build made:
// an ANSI viewer still gets code page 932 and its Japanese file name, not "???".
void TestRealWine::ansiViewerGetsJapaneseNamesThroughPvdsOwnLocale()
{
    const QString record = path("prefix/drive_c/Dolvu/ansi32.exe.txt");
    QFile::remove(record);
    QVERIFY(QDir().mkpath(path("no locales")));
    const test::ScopedEnvironment noLocales("LOCPATH", QFile::encodeName(path("no locales")));
    QCOMPARE(execute("C:\\DOLVU\\ANSI32.EXE", "C:\\DOLVU\\DATA\\日本語.LZH"), QStringList{});
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(record), wineStartLimitMs);
    const QMap<QByteArray, QByteArray> fields = readRecord(record);
    QCOMPARE(fields.value("codepage"), QByteArray("932"));
    QCOMPARE(fields.value("opened"), QByteArray("1"));
    QCOMPARE(fields.value("first"), QByteArray("nihongo"));
}

// What Wine says when it cannot start anything, here a prefix that is a file, is the
// user's one message.
void TestRealWine::wineFailureReachesTheUser()
{
    QVERIFY(test::writeFile(path("not a prefix"), "a file\n", false));
    const test::ScopedEnvironment otherPrefix("WINEPREFIX", QFile::encodeName(path("not a prefix")));
    const QStringList messages = execute(path("prefix/drive_c/Dolvu/ansi32.exe"), "");
    QCOMPARE(messages.size(), 1);
    QVERIFY2(messages.first().startsWith("WineがDOLVU.EXEを起動できませんでした。\n"), qPrintable(messages.first()));
    QVERIFY2(messages.first().contains("wine: cannot use directory " + path("not a prefix")),
             qPrintable(messages.first()));
}

// A viewer that Wine's loader cannot set up, as a library it needs is missing, never runs:
// the user reads the loader's status, not silence.
void TestRealWine::viewerWhoseLibraryIsMissingIsReported()
{
    const QString compiler32 = QStandardPaths::findExecutable("i686-w64-mingw32-gcc");
    QVERIFY(test::writeFile(path("lost.c"), "__declspec(dllexport) int lost(void) { return 1; }\n", false));
    QVERIFY(test::writeFile(path("needs.c"),
                            "#include <windows.h>\n__declspec(dllimport) int lost(void);\n"
                            "int WINAPI WinMain(HINSTANCE a, HINSTANCE b, LPSTR c, int d) { return lost(); }\n",
                            false));
    QByteArray output;
    QVERIFY2(run(compiler32,
                 {"-shared", "-o", path("lost.dll"), path("lost.c"), "-Wl,--out-implib," + path("liblost.a")}, 120000,
                 &output),
             output.constData());
    QVERIFY2(
        run(compiler32,
            {"-mwindows", "-o", path("prefix/drive_c/Dolvu/needs.exe"), path("needs.c"), "-L" + path(""), "-llost"},
            120000, &output),
        output.constData());
    const QStringList messages = execute("C:\\DOLVU\\NEEDS.EXE", "");
    QCOMPARE(messages.size(), 1);
    QVERIFY2(messages.first().startsWith("WineがDOLVU.EXEを起動できませんでした。\n"), qPrintable(messages.first()));
    QVERIFY2(messages.first().endsWith("status 0xc0000135"), qPrintable(messages.first()));
}

// A prefix that Wine made while its 32-bit side was missing (hidden here by
// tests/without_wine32.sh) runs a 32-bit viewer once that side is there: PVD fills its
// 32-bit system folder first.
void TestRealWine::prefixMadeWithoutThe32BitSideIsMended()
{
    if (qEnvironmentVariableIsSet("PVD_TEST_WINE32_HIDDEN"))
        QSKIP("run where Wine's 32-bit side is there");
    const QString prefix = path("prefix64");
    const test::ScopedEnvironment otherPrefix("WINEPREFIX", QFile::encodeName(prefix));
    const QString wineServer = QStandardPaths::findExecutable("wineserver");
    // On a busy machine Wine's set-up of a new prefix now and then fails to start one of its
    // own processes ("could not load kernel32.dll"); a second set-up in a new folder does.
    QByteArray setUpOutput;
    for (int attempt = 0; attempt < 2 && !QFile::exists(prefix + "/system.reg"); ++attempt) {
        run(wineServer, {"-k"}, 60000);
        QVERIFY(QDir(prefix).removeRecursively() && QDir().mkpath(prefix));
        QProcess making;
        making.setProcessChannelMode(QProcess::MergedChannels);
        making.start(WITHOUT_WINE32, {m_wine, "wineboot", "-i"});
        QVERIFY(making.waitForFinished(wineStartLimitMs));
        setUpOutput += making.readAll();
        if (making.exitCode() == 77)
            QSKIP(qPrintable("Wine's 32-bit side cannot be hidden here: " + setUpOutput));
        run(wineServer, {"-w"}, wineStartLimitMs);
        if (making.exitCode() != 0)
            QFile::remove(prefix + "/system.reg");
    }
    QVERIFY2(QFile::exists(prefix + "/system.reg"), setUpOutput.constData());
    QVERIFY(QDir().mkpath(prefix + "/drive_c/Dolvu"));
    QVERIFY(QFile::copy(path("prefix/drive_c/Dolvu/ansi32.exe"), prefix + "/drive_c/Dolvu/ansi32.exe"));
    QVERIFY(!QFile::exists(prefix + "/drive_c/windows/syswow64/kernel32.dll"));

    QCOMPARE(execute("C:\\DOLVU\\ANSI32.EXE", ""), QStringList{});
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(prefix + "/drive_c/Dolvu/ansi32.exe.txt"), wineStartLimitMs);
    QVERIFY(QFile::exists(prefix + "/drive_c/windows/syswow64/kernel32.dll"));
    run(wineServer, {"-k"}, 60000);
}

// Run by tests/without_wine32.sh, where Wine's 32-bit side is hidden as on a machine without
// Debian's wine32:i386: a 32-bit viewer gets one message naming what to install, and
// nothing starts; a 64-bit one still runs.
void TestRealWine::without32BitSideNothingStarts()
{
    if (!qEnvironmentVariableIsSet("PVD_TEST_WINE32_HIDDEN"))
        QSKIP("run by tests/without_wine32.sh");
    QFile::remove(path("prefix/drive_c/Dolvu/ansi32.exe.txt"));
    QCOMPARE(execute("C:\\DOLVU\\ANSI32.EXE", "C:\\DOLVU\\DATA\\SET1.LZH"),
             QStringList{"DOLVU.EXEは32ビットか16ビットのWindowsのプログラムです。\n"
                         "Wineの32ビット版をインストールしてください。\n"
                         "sudo dpkg --add-architecture i386\n"
                         "sudo apt-get update\n"
                         "sudo apt-get install wine32:i386"});
    QVERIFY(test::noRecordAppears(path("prefix/drive_c/Dolvu/ansi32.exe.txt"), m_settings->root()));
    QCOMPARE(test::childProcesses(), QStringList{});

    QFile::remove(path("prefix/drive_c/Dolvu/dolvu.exe.txt"));
    QCOMPARE(execute("C:\\DOLVU\\DOLVU.EXE", "C:\\DOLVU\\DATA\\SET1.LZH"), QStringList{});
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(path("prefix/drive_c/Dolvu/dolvu.exe.txt")), wineStartLimitMs);
}

QTEST_MAIN(TestRealWine)
#include "test_real_wine.moc"
