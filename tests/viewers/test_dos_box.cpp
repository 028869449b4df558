// A DOS viewer run in DOSBox: the run worked out from the viewer, the data file and the
// Wine prefix's drives, then carried out by the real DOSBox (headless) with the DOS
// recording viewer; and the 16-bit Windows recording viewer run by the real Wine. Each
// viewer writes down, beside itself, its command tail, its current folder and whether it
// could open its data file (recorder.inc).
#include "dos_record.h"

#include "launching/dos_box.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <optional>

namespace {

// Runs `program` with `arguments` and `environment` added to this process's, from
// `folder`, until it ends; its output, both streams, in `output`.
bool runToEnd(const QString& program, const QStringList& arguments, const QStringList& environment,
              const QString& folder, QByteArray* output)
{
    QProcess process;
    QProcessEnvironment variables = QProcessEnvironment::systemEnvironment();
    // An entry is split at its first '=' alone:
    // "WINEDLLOVERRIDES=mscoree,mshtml=;winemenubuilder.exe=d" keeps the later '=' signs in its
    // value. An entry replaces an inherited variable of the same name, and "DISPLAY=" leaves that
    // variable set but empty.
    for (const QString& entry : environment)
        variables.insert(entry.section('=', 0, 0), entry.section('=', 1));
    process.setProcessEnvironment(variables);
    process.setWorkingDirectory(folder);
    // Without merging, readAll() would return standard output alone and the messages of a failed
    // run would be lost.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    // No time limit is set. A program that cannot be started makes the wait return false, and the
    // output is then empty.
    const bool finished = process.waitForFinished(-1);
    *output = process.readAll();
    // The exit code means something only after a normal exit, so a crash is ruled out first.
    return finished && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

// The arguments are file name bytes. Decoding them with decodeName undoes the encodeName used on
// the paths given to dosBoxRun, and QProcess encodes them the same way again when it starts the
// program.
QStringList texts(const std::vector<QByteArray>& bytes)
{
    QStringList list;
    for (const QByteArray& item : bytes)
        list << QFile::decodeName(item);
    return list;
}

// The drives "C=/p/drive_c|Z=/" of a table row; "@" is `root`.
launching::DriveFolders drivesOf(const QString& text, const QString& root = {})
{
    launching::DriveFolders drives;
    // In "C=/p/drive_c" the letter is at 0 and the folder begins at 2, past the '='. Letter case
    // and a slash at the end are kept, so a row can pass on "d=/mnt/sets/" as it stands. With an
    // empty `root` an '@' would vanish, so rows without a root must not use it.
    for (const QString& drive : text.split('|', Qt::SkipEmptyParts))
        drives[drive.at(0).toLatin1()] = QFile::encodeName(QString(drive.mid(2)).replace('@', root));
    return drives;
}

bool writeFile(const QString& path, const QByteArray& contents)
{
    QFile file(path);
    // A short write counts as failure. The flush brings out an error of the buffered write here,
    // where it can still be returned, rather than at closing.
    return file.open(QIODevice::WriteOnly) && file.write(contents) == contents.size() && file.flush();
}

// The 32-bit offset at 0x3C of an MZ file, and the two bytes there.
QByteArray signatureAtHeaderOffset(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = file.readAll();
    // A file shorter than 0x40 bytes lacks part of the offset at 0x3C to 0x3F. The empty result
    // equals neither "MZ" nor "NE", so the comparison in the test fails.
    if (!bytes.startsWith("MZ") || bytes.size() < 0x40)
        return {};
    // The step through unsigned char matters: a plain char of 0x80 or more can be negative, and
    // widening it would set the upper bits of the offset.
    const auto at = [&bytes](int i) { return static_cast<unsigned>(static_cast<unsigned char>(bytes[i])); };
    // The low byte comes first: 80 00 00 00 gives 0x80. An offset past the end of the file makes
    // mid() return nothing.
    const unsigned offset = at(0x3C) | at(0x3D) << 8 | at(0x3E) << 16 | at(0x3F) << 24;
    return bytes.mid(offset, 2);
}

} // namespace

// The first two tests look at files and at the worked-out text of a run without starting a
// program. The other two start DOSBox and Wine, and are skipped where these are not installed.
// QtTest calls a test once for each row of the function of the same name ending in _data, and
// cleanupTestCase once after them all.
class TestDosBox : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void viewersHaveTheirKindsHeaders();
    void runIsWorkedOutFromTheDrives_data();
    void runIsWorkedOutFromTheDrives();
    void dosViewerRunsInDosBox_data();
    void dosViewerRunsInDosBox();
    void win16ViewerRunsUnderWine_data();
    void win16ViewerRunsUnderWine();
    void cleanupTestCase();

private:
    // The Wine prefix's scratch folder, one for all rows: Wine's first start in a new
    // prefix takes a while.
    std::unique_ptr<QTemporaryDir> m_wineScratch;
    // Filled along with m_wineScratch by the first Wine row, then used by the later rows and by
    // cleanupTestCase, so that all of them reach the same prefix.
    QStringList m_wineEnvironment;
};

// Needs neither DOSBox nor Wine, so a viewer built as the wrong kind of program shows here and not
// just as a failed run.
void TestDosBox::viewersHaveTheirKindsHeaders()
{
    // The DOS viewer's offset at 0x3C is 0, where "MZ" is: no Windows header; the 16-bit
    // Windows viewer's leads to "NE".
    QCOMPARE(signatureAtHeaderOffset(DOS_VIEWER), QByteArray("MZ"));
    QCOMPARE(signatureAtHeaderOffset(WIN16_VIEWER), QByteArray("NE"));
}

// A row has either `commands` or `refusal`, with the other left empty, and the test branches on
// that. The folders named in the rows are not made by this test, so the expected results must not
// depend on them being there.
void TestDosBox::runIsWorkedOutFromTheDrives_data()
{
    QTest::addColumn<QByteArray>("viewer");
    QTest::addColumn<QString>("dataFile");
    QTest::addColumn<QString>("drives");
    // DOSBox's shell commands (the -c arguments) in order, or nothing when refused
    QTest::addColumn<QStringList>("commands");
    QTest::addColumn<QString>("refusal");

    // Z: covers the whole file system, yet no row expects it to be mounted, as DOSBox keeps that
    // letter for itself. A file that only Z: reaches therefore counts as outside.
    const QString c = "C=/p/drive_c|Z=/";
    const QString mountC = R"(mount C "/p/drive_c")";
    const QString dolvu = "/p/drive_c/DOLVU/DOLVU.EXE";
    // The order is fixed: a drive must be mounted before "C:" can select it, cd acts on the
    // selected drive, and exit closes DOSBox after the viewer. The command line has to stay last
    // but one, where the test looks for it. Without `mounts`, drive C alone is mounted.
    const auto inDolvu = [&](const QString& commandLine, const QStringList& mounts = {}) {
        return (mounts.isEmpty() ? QStringList{mountC} : mounts)
             + QStringList{"C:", R"(cd \DOLVU)", commandLine, "exit"};
    };
    // A refusal is two lines: the path as it was given, be it the viewer's or the data file's, and
    // the reason.
    const auto refused = [&](const char* row, const QByteArray& viewer, const QString& dataFile, const QString& drives,
                             const QString& file, const QString& reason) {
        QTest::newRow(row) << viewer << dataFile << drives << QStringList() << file + "\n" + reason;
    };
    // In English, these three reasons say: not a DOS name (8.3 form), a character that DOS names
    // cannot have, and not on a drive DOSBox can use.
    const QString notDos = "DOSの名前(8.3形式)ではありません。";
    const QString badCharacter = "DOSの名前に使えない文字があります。";
    const QString outside = "DOSBoxで使えるドライブにありません。";

    // clang-format off
    QTest::newRow("plain") << dolvu.toUtf8() << R"(C:\DOLVU\DATA\SET1.LZH)" << c
        << inDolvu(R"(C:\DOLVU\DOLVU.EXE C:\DOLVU\DATA\SET1.LZH)") << QString();
    QTest::newRow("nested folders, lower case kept") << QByteArray("/p/drive_c/APPS/DOLVU/Dolvu.exe")
        << R"(c:\dolvu\data\sub\set1.lzh)" << c
        << QStringList{mountC, "C:", R"(cd \APPS\DOLVU)", R"(C:\APPS\DOLVU\Dolvu.exe c:\dolvu\data\sub\set1.lzh)", "exit"}
        << QString();
    QTest::newRow("viewer at the drive's root") << QByteArray("/p/drive_c/DOLVU.EXE") << R"(C:\A.LZH)" << c
        << QStringList{mountC, "C:", R"(cd \)", R"(C:\DOLVU.EXE C:\A.LZH)", "exit"} << QString();
    // The drives come unordered, one with a small letter and a slash at its end. The mounts are
    // still expected as C, then D, with a capital letter and no closing slash.
    QTest::newRow("data on drive D, each drive mounted") << dolvu.toUtf8() << R"(D:\SETS\A.LZH)"
        << "Z=/|d=/mnt/sets/|C=/p/drive_c"
        << inDolvu(R"(C:\DOLVU\DOLVU.EXE D:\SETS\A.LZH)", {mountC, R"(mount D "/mnt/sets")"}) << QString();
    QTest::newRow("viewer on drive D") << QByteArray("/mnt/sets/DOLVU/DOLVU.EXE") << R"(C:\A.LZH)"
        << "C=/p/drive_c|D=/mnt/sets"
        << QStringList{mountC, R"(mount D "/mnt/sets")", "D:", R"(cd \DOLVU)", R"(D:\DOLVU\DOLVU.EXE C:\A.LZH)", "exit"}
        << QString();
    QTest::newRow("data as a Linux path in drive C") << dolvu.toUtf8() << "/p/drive_c/DOLVU/DATA/set1.lzh" << c
        << inDolvu(R"(C:\DOLVU\DOLVU.EXE C:\DOLVU\DATA\set1.lzh)") << QString();
    // X and the ".." after it cancel out, and the double slash and the "." fall away, which leaves
    // DOLVU/A.LZH below drive C's folder.
    QTest::newRow("Linux path with dots, taken as it goes") << dolvu.toUtf8() << "/p/drive_c//X/../DOLVU/./A.LZH" << c
        << inDolvu(R"(C:\DOLVU\DOLVU.EXE C:\DOLVU\A.LZH)") << QString();
    // Both drives hold the file. E:'s folder is the longer match, so the path becomes E:\A.LZH and
    // not C:\DOLVU\DATA\A.LZH.
    QTest::newRow("Linux path on the deepest drive") << dolvu.toUtf8() << "/p/drive_c/DOLVU/DATA/A.LZH"
        << "C=/p/drive_c|E=/p/drive_c/DOLVU/DATA"
        << inDolvu(R"(C:\DOLVU\DOLVU.EXE E:\A.LZH)", {mountC, R"(mount E "/p/drive_c/DOLVU/DATA")"}) << QString();
    // The name is passed on unchanged, which works because cd has already made the viewer's folder
    // the current one.
    QTest::newRow("relative data file, for the viewer's folder") << dolvu.toUtf8() << R"(DATA\SET1.LZH)" << c
        << inDolvu(R"(C:\DOLVU\DOLVU.EXE DATA\SET1.LZH)") << QString();
    // The command line keeps the blank after the viewer's name. The viewer does not see it: the
    // row of the same name for the real DOSBox expects an empty tail.
    QTest::newRow("empty data file") << dolvu.toUtf8() << "" << c << inDolvu(R"(C:\DOLVU\DOLVU.EXE )") << QString();
    // DOSBox's shell reads '%' as the start of a variable, so one meant for the viewer is written
    // twice: "#$%&" becomes "#$%%&".
    QTest::newRow("punctuation DOS allows, '%' doubled") << dolvu.toUtf8() << R"(C:\DOLVU\!#$%&'()\-@^_`{}~.LZH)" << c
        << inDolvu(R"(C:\DOLVU\DOLVU.EXE C:\DOLVU\!#$%%&'()\-@^_`{}~.LZH)") << QString();
    // mount is a shell command too, so '%' is doubled in its folder as well, and the quotes hold
    // the blank together. The DOS paths show neither, since the folder is hidden behind the drive
    // letter.
    QTest::newRow("drive folder with a blank and '%'") << QByteArray("/my files/100%/DOLVU/DOLVU.EXE")
        << R"(C:\A.LZH)" << "C=/my files/100%"
        << QStringList{R"(mount C "/my files/100%%")", "C:", R"(cd \DOLVU)", R"(C:\DOLVU\DOLVU.EXE C:\A.LZH)", "exit"}
        << QString();
    // The viewer's folder becomes a drive of its own, and the data file, which no drive but Z:
    // held before, is then reached through it as Y:\DATA\A.LZH.
    QTest::newRow("viewer outside every drive: its folder as Y:") << QByteArray("/opt/dolvu/DOLVU.EXE")
        << "/opt/dolvu/DATA/A.LZH" << c
        << QStringList{mountC, R"(mount Y "/opt/dolvu")", "Y:", R"(cd \)", R"(Y:\DOLVU.EXE Y:\DATA\A.LZH)", "exit"}
        << QString();
    // The mount puts the folder between double quotes, so a folder with quotes in its name cannot
    // be written there. The run goes on because neither file needs drive D.
    QTest::newRow("a drive the mount cannot carry is left out") << dolvu.toUtf8() << R"(C:\A.LZH)"
        << R"(C=/p/drive_c|D=/mnt/"quoted")" << inDolvu(R"(C:\DOLVU\DOLVU.EXE C:\A.LZH)") << QString();

    // Eight characters before the dot and three after it are the limits. LONGNAME1 and, further
    // down, the folder DATASETS1 have nine, and LZHX has four.
    refused("data not 8.3: long name", dolvu.toUtf8(), R"(C:\DOLVU\DATA\LONGNAME1.LZH)", c,
        R"(C:\DOLVU\DATA\LONGNAME1.LZH)", notDos);
    refused("data not 8.3: long extension", dolvu.toUtf8(), R"(C:\DOLVU\SET1.LZHX)", c, R"(C:\DOLVU\SET1.LZHX)", notDos);
    refused("data not 8.3: two dots", dolvu.toUtf8(), R"(C:\DOLVU\A.B.LZH)", c, R"(C:\DOLVU\A.B.LZH)", notDos);
    refused("data not 8.3: long folder", dolvu.toUtf8(), R"(C:\DOLVU\DATASETS1\A.LZH)", c,
        R"(C:\DOLVU\DATASETS1\A.LZH)", notDos);
    refused("data not 8.3: no base name", dolvu.toUtf8(), R"(C:\DOLVU\.LZH)", c, R"(C:\DOLVU\.LZH)", notDos);
    refused("data with a blank", dolvu.toUtf8(), R"(C:\DOLVU\A B.LZH)", c, R"(C:\DOLVU\A B.LZH)", badCharacter);
    refused("data with a Japanese name", dolvu.toUtf8(), R"(C:\DOLVU\データ.LZH)", c, R"(C:\DOLVU\データ.LZH)",
        badCharacter);
    // "Data Sets" has nine characters and a blank; the character is the reason reported, not the
    // length. The refusal shows the Linux path as given, not the C: path it would have become.
    refused("Linux data path not 8.3", dolvu.toUtf8(), "/p/drive_c/DOLVU/Data Sets/A.LZH", c,
        "/p/drive_c/DOLVU/Data Sets/A.LZH", badCharacter);
    refused("data on Z:, DOSBox's own", dolvu.toUtf8(), R"(Z:\TMP\A.LZH)", c, R"(Z:\TMP\A.LZH)", outside);
    refused("data on a drive the prefix has not", dolvu.toUtf8(), R"(Q:\A.LZH)", c, R"(Q:\A.LZH)", outside);
    refused("data on a network path", dolvu.toUtf8(), R"(\\SERVER\SHARE\A.LZH)", c, R"(\\SERVER\SHARE\A.LZH)", outside);
    refused("Linux data path on no drive but Z:", dolvu.toUtf8(), "/home/me/A.LZH", c, "/home/me/A.LZH", outside);
    // Y: comes into being only for the viewer's folder. A data path naming it is judged by the
    // drives passed in, which have no Y:.
    refused("data on the drive the viewer's folder was given", QByteArray("/opt/dolvu/DOLVU.EXE"), R"(Y:\A.LZH)", c,
        R"(Y:\A.LZH)", outside);
    // DOS takes CON for the console whatever extension follows, so no file of that name can be
    // opened. The reason says that it is the name of a DOS device.
    refused("data named as a device", dolvu.toUtf8(), R"(C:\DOLVU\CON.LZH)", c, R"(C:\DOLVU\CON.LZH)",
        "DOSの装置の名前です。");
    // The names all fit 8.3, so the total is what fails: 14 characters for C:\DOLVU\DATA\, 7 times
    // 9 for the folders and 5 for A.LZH make 82. The reason says that the path is too long for
    // DOS.
    refused("data path longer than DOS holds", dolvu.toUtf8(), R"(C:\DOLVU\DATA\)" + QString("ABCDEFGH\\").repeated(7) + "A.LZH", c,
        R"(C:\DOLVU\DATA\)" + QString("ABCDEFGH\\").repeated(7) + "A.LZH", "DOSには長すぎるパスです。");
    // Several of these mean something to a DOS shell: '>' and '<' redirect, '|' pipes, and a tab,
    // ';', '=' or ',' can part arguments. Percent-encoding keeps the row names printable, "data
    // with %3E" for '>'.
    for (const char* hostile : {">", "<", "|", "\"", "*", "?", ";", "=", "+", ",", "[", "\t", "\n"})
        refused(qPrintable(QString("data with %1").arg(QString(hostile).toUtf8().toPercentEncoding())), dolvu.toUtf8(),
            QString(R"(C:\DOLVU\A%1B.LZH)").arg(hostile), c, QString(R"(C:\DOLVU\A%1B.LZH)").arg(hostile), badCharacter);
    refused("viewer in a folder not 8.3", QByteArray("/p/drive_c/Program Files/DOLVU/DOLVU.EXE"), R"(C:\A.LZH)", c,
        "/p/drive_c/Program Files/DOLVU/DOLVU.EXE", badCharacter);
    // A folder of 66 characters, a path of 74: DOS holds the path, not the folder.
    const QString deepViewer = "/p/drive_c/" + QString("ABCDEFGH/").repeated(7) + "AB/A.EXE";
    refused("viewer folder longer than DOS holds", deepViewer.toUtf8(), R"(C:\A.LZH)", c, deepViewer,
        "DOSには長すぎるパスです。");
    // The reason says that the name of a DOS program ends in .EXE or .COM.
    refused("viewer not named .EXE or .COM", QByteArray("/p/drive_c/DOLVU/DOLVU"), R"(C:\A.LZH)", c,
        "/p/drive_c/DOLVU/DOLVU", "DOSのプログラムの名前は.EXEか.COMで終わります。");
    refused("viewer with a relative path", QByteArray("DOLVU/DOLVU.EXE"), R"(C:\A.LZH)", c, "DOLVU/DOLVU.EXE", outside);
    // As in the row with drive D above, quotes keep the folder from being mounted. Here the viewer
    // itself depends on that mount, so the run is refused instead of going on without it.
    refused("viewer outside every drive, folder unmountable", QByteArray("/opt/\"q\"/DOLVU.EXE"), R"(C:\A.LZH)", c,
        "/opt/\"q\"/DOLVU.EXE", outside);
    // clang-format on
}

void TestDosBox::runIsWorkedOutFromTheDrives()
{
    QFETCH(QByteArray, viewer);
    QFETCH(QString, dataFile);
    QFETCH(QString, drives);
    QFETCH(QStringList, commands);
    QFETCH(QString, refusal);

    const launching::DosBoxRun run = launching::dosBoxRun(viewer, dataFile, drivesOf(drives));
    QCOMPARE(run.refusal, refusal);
    // A refused row has no commands, so the last check below, which takes the last but one of
    // them, would reach outside the list.
    if (!refusal.isEmpty()) {
        QVERIFY(run.arguments.empty());
        return;
    }
    // /dev/null as the configuration file keeps the user's own DOSBox settings out. Each command
    // follows a -c of its own: the five of the "plain" row give 2 + 5 * 2 = 12 arguments.
    QStringList expected = {"-conf", "/dev/null"};
    for (const QString& command : commands)
        expected << "-c" << command;
    QCOMPARE(texts(run.arguments), expected);
    // The viewer's command line, as DOSBox's shell gets it with '%' doubled.
    QCOMPARE(QString::fromLatin1(run.commandLine).replace("%", "%%"), commands.at(commands.size() - 2));
}

// The three results complement each other: a right tail with the wrong folder mounted would still
// show in `folder` or `opened`. A tail that is not empty begins with the blank between the
// viewer's name and its argument.
void TestDosBox::dosViewerRunsInDosBox_data()
{
    QTest::addColumn<QString>("viewer");   // under the scratch folder
    QTest::addColumn<QString>("dataFile"); // "@" is the scratch folder
    QTest::addColumn<QString>("drives");   // "@" is the scratch folder
    QTest::addColumn<QByteArray>("tail");  // what DOS gives the viewer after its name
    QTest::addColumn<QByteArray>("folder");
    QTest::addColumn<bool>("opened");

    const QString drives = "C=@/prefix/drive_c|D=@/my sets|Z=/";
    // clang-format off
    QTest::newRow("plain") << "prefix/drive_c/DOLVU/DOSVIEW.EXE" << R"(C:\DOLVU\DATA\SET1.LZH)" << drives
        << QByteArray(R"( C:\DOLVU\DATA\SET1.LZH)") << QByteArray(R"(C:\DOLVU)") << true;
    // The file on disk is A%&B~1.LZH in capitals. DOSBox finds it by the lower-case name, while
    // the tail keeps the letters as given, with the '%' single again after the shell has read it
    // doubled.
    QTest::newRow("letter case and punctuation as they stand") << "prefix/drive_c/DOLVU/DOSVIEW.EXE"
        << R"(c:\dolvu\data\a%&b~1.lzh)" << drives << QByteArray(R"( c:\dolvu\data\a%&b~1.lzh)")
        << QByteArray(R"(C:\DOLVU)") << true;
    QTest::newRow("data on drive D, a folder with a blank") << "prefix/drive_c/DOLVU/DOSVIEW.EXE" << R"(D:\SET2.LZH)"
        << drives << QByteArray(R"( D:\SET2.LZH)") << QByteArray(R"(C:\DOLVU)") << true;
    QTest::newRow("data as a Linux path") << "prefix/drive_c/DOLVU/DOSVIEW.EXE" << "@/prefix/drive_c/DOLVU/DATA/SET1.LZH"
        << drives << QByteArray(R"( C:\DOLVU\DATA\SET1.LZH)") << QByteArray(R"(C:\DOLVU)") << true;
    QTest::newRow("viewer nested on drive D") << "my sets/APPS/DOLVU/DOSVIEW.EXE" << R"(C:\DOLVU\DATA\SET1.LZH)"
        << drives << QByteArray(R"( C:\DOLVU\DATA\SET1.LZH)") << QByteArray(R"(D:\APPS\DOLVU)") << true;
    // The viewer's folder is mounted as Y: and is the root there, so the folder ends in a
    // backslash, unlike C:\DOLVU.
    QTest::newRow("viewer outside every drive") << "elsewhere/DOSVIEW.EXE" << R"(C:\DOLVU\DATA\SET1.LZH)" << drives
        << QByteArray(R"( C:\DOLVU\DATA\SET1.LZH)") << QByteArray(R"(Y:\)") << true;
    // A missing file is no ground for refusal, as its name suits DOS. The viewer starts all the
    // same and writes its record.
    QTest::newRow("data file missing") << "prefix/drive_c/DOLVU/DOSVIEW.EXE" << R"(C:\DOLVU\DATA\NONE.LZH)" << drives
        << QByteArray(R"( C:\DOLVU\DATA\NONE.LZH)") << QByteArray(R"(C:\DOLVU)") << false;
    QTest::newRow("empty data file") << "prefix/drive_c/DOLVU/DOSVIEW.EXE" << "" << drives << QByteArray()
        << QByteArray(R"(C:\DOLVU)") << false;
    // clang-format on
}

void TestDosBox::dosViewerRunsInDosBox()
{
    QFETCH(QString, viewer);
    QFETCH(QString, dataFile);
    QFETCH(QString, drives);
    QFETCH(QByteArray, tail);
    QFETCH(QByteArray, folder);
    QFETCH(bool, opened);

    const QString dosBox = launching::findDosBox();
    if (dosBox.isEmpty())
        QSKIP("dosbox is not on PATH; install it with tools/setup.sh --test");
    // A new tree for each row means that a record found at the end comes from this row's viewer.
    // The tree is removed on return, also after a failed check.
    QTemporaryDir scratch;
    QVERIFY(scratch.isValid());
    const QString root = scratch.path();
    // "my sets" is drive D's folder; its blank tries the quoting of the mount on the real shell.
    for (const char* folderName : {"prefix/drive_c/DOLVU/DATA", "my sets/APPS/DOLVU", "elsewhere", "home"})
        QVERIFY(QDir(root).mkpath(folderName));
    QVERIFY(writeFile(root + "/prefix/drive_c/DOLVU/DATA/SET1.LZH", "set one\r\n"));
    QVERIFY(writeFile(root + "/prefix/drive_c/DOLVU/DATA/A%&B~1.LZH", "punctuation\r\n"));
    QVERIFY(writeFile(root + "/my sets/SET2.LZH", "set two\r\n"));
    const QString viewerPath = root + "/" + viewer;
    QVERIFY(QFile::copy(DOS_VIEWER, viewerPath));

    // '@' is filled in before the run is worked out, so dosBoxRun gets full Linux paths. A path
    // such as C:\DOLVU\DATA\SET1.LZH has no '@' and passes unchanged.
    const launching::DosBoxRun run = launching::dosBoxRun(QFile::encodeName(viewerPath),
                                                          QString(dataFile).replace('@', root), drivesOf(drives, root));
    QCOMPARE(run.refusal, QString());
    // Headless, and with a home of its own, which must stay empty.
    QByteArray output;
    // As runToEnd sets no time limit, it is the closing "exit" command that brings control back
    // here.
    QVERIFY2(runToEnd(dosBox, texts(run.arguments),
                      {"SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy", "HOME=" + root + "/home"}, root, &output),
             output.constData());
    // DOSVIEW.EXE without its last three characters, plus "TXT", gives DOSVIEW.TXT in the viewer's
    // folder.
    const QString recordPath = viewerPath.chopped(3) + "TXT";
    const std::optional<test::DosRecord> record = test::readDosRecord(recordPath);
    QVERIFY2(record.has_value(), qPrintable("no whole record at " + recordPath + "; DOSBox said:\n" + output));
    QCOMPARE(record->tail, tail);
    QCOMPARE(record->folder, folder);
    QCOMPARE(record->opened, opened);
    // Hidden entries are asked for by name, because a program's settings folder in a home usually
    // starts with a dot and would be passed over otherwise.
    QCOMPARE(QDir(root + "/home").entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
}

// Wine gets the DOS path directly, without dosBoxRun, so these rows need no drives and no separate
// tail: the data file's own text is what the viewer must report.
void TestDosBox::win16ViewerRunsUnderWine_data()
{
    QTest::addColumn<QString>("dataFile");
    QTest::addColumn<bool>("opened");

    QTest::newRow("plain") << R"(C:\DOLVU\DATA\SET1.LZH)" << true;
    QTest::newRow("lower case") << R"(c:\dolvu\data\set1.lzh)" << true;
    QTest::newRow("missing file") << R"(C:\DOLVU\DATA\NONE.LZH)" << false;
}

void TestDosBox::win16ViewerRunsUnderWine()
{
    QFETCH(QString, dataFile);
    QFETCH(bool, opened);

    const QString wine = QStandardPaths::findExecutable("wine");
    if (wine.isEmpty())
        QSKIP("wine is not on PATH; install it with tools/setup.sh --test");
    if (m_wineScratch == nullptr) {
        m_wineScratch = std::make_unique<QTemporaryDir>();
        QVERIFY(m_wineScratch->isValid());
        const QString root = m_wineScratch->path();
        QVERIFY(QDir(root).mkpath("prefix/drive_c/DOLVU/DATA"));
        QVERIFY(QDir(root).mkpath("home"));
        QVERIFY(writeFile(root + "/prefix/drive_c/DOLVU/DATA/SET1.LZH", "set one\r\n"));
        QVERIFY(QFile::copy(WIN16_VIEWER, root + "/prefix/drive_c/DOLVU/VIEW16.EXE"));
        // The hint Debian's wine prints when its 32-bit side is missing is kept (no "-all").
        m_wineEnvironment = QStringList{"WINEPREFIX=" + root + "/prefix",
                                        "WINEDEBUG=fixme-all",
                                        "WINEDLLOVERRIDES=mscoree,mshtml=;winemenubuilder.exe=d",
                                        "HOME=" + root + "/home",
                                        "DISPLAY=",
                                        "WAYLAND_DISPLAY="};
    }
    const QString dolvu = m_wineScratch->path() + "/prefix/drive_c/DOLVU";
    // The folder is shared by the rows, so an earlier record would pass for this row's if the
    // viewer wrote none. On the first row there is nothing to remove, and the result is ignored.
    QFile::remove(dolvu + "/VIEW16.TXT");
    QByteArray output;
    // A failed run is not reported at once, since it may only mean that Wine's 32-bit side is
    // missing. The record and the output decide first between a skip and a failure.
    const bool ran = runToEnd(wine, {"VIEW16.EXE", dataFile}, m_wineEnvironment, dolvu, &output);
    const std::optional<test::DosRecord> record = test::readDosRecord(dolvu + "/VIEW16.TXT");
    if (!record && output.contains("wine32 is missing"))
        QSKIP(
            "Wine's 32-bit side, which runs 16-bit programs, is missing; install wine32:i386 (tools/setup.sh --test)");
    QVERIFY2(ran && record, output.constData());
    // Wine's task gives the argument text at PSP:81h without the blank before it, its end
    // marked with a zero byte that the length counts.
    QCOMPARE(record->tail, dataFile.toLatin1() + '\0');
    // Wine is started in the viewer's Linux folder, which the viewer must see by its DOS name, as
    // drive_c is the prefix's C:.
    QCOMPARE(record->folder, QByteArray(R"(C:\DOLVU)"));
    QCOMPARE(record->opened, opened);
}

void TestDosBox::cleanupTestCase()
{
    // The prefix's wineserver, and with it whatever Wine still runs there, goes with the prefix.
    const QString wineserver = QStandardPaths::findExecutable("wineserver");
    QByteArray output;
    // The server is found through WINEPREFIX, so the rows' environment is needed to reach theirs
    // and not the user's own. It must stop before the reset below deletes the folder. If no row
    // got as far as Wine, there is no scratch folder and nothing to stop.
    if (m_wineScratch != nullptr && !wineserver.isEmpty())
        runToEnd(wineserver, {"-k"}, m_wineEnvironment, m_wineScratch->path(), &output);
    m_wineScratch.reset();
}

// No window system is needed by the test itself, so an application object without a GUI is enough
// and it runs without a display.
QTEST_GUILESS_MAIN(TestDosBox)
#include "test_dos_box.moc"
