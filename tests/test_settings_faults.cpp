// The settings file under faults and hostile input: writers killed half-way, two writers
// at once, writes that fail, damaged files, values that try to leave their line, and a
// file changed behind the program's back. In every case the file holds whole values only,
// nothing the user did not write gets in, and a failed write leaves the old file.
#include "fault_injecting_system.h"
#include "settings_writer.h"
#include "test_support.h"

#include "main_window/main_window.h"
#include "platform/profile_file.h"
#include "platform/profile_format.h"
#include "platform/text_codec.h"
#include "program/application_setup.h"
#include "settings/launcher_state.h"
#include "settings/settings.h"
#include "toolkit/drop_down_list.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTest>

#include <algorithm>
#include <cerrno>
#include <optional>

#include <signal.h>
#include <unistd.h>

namespace {

const QString writeFailed = QStringLiteral("INIファイルが書き込めません");

QString settingsWriter()
{
    return QStringLiteral(SETTINGS_WRITER);
}

// All the bytes of a literal, NUL bytes included.
template <qsizetype size>
QByteArray bytes(const char (&text)[size])
{
    return QByteArray(text, size - 1);
}

QByteArray utf8(const QString& text)
{
    return text.toUtf8();
}

QByteArray shiftJis(const QString& text)
{
    return *platform::encodeText(text, platform::TextEncoding::ShiftJis);
}

// The files in the settings folder other than the settings file itself: what a writer
// that died or failed half-way may have left beside it.
QStringList strayFiles(const test::TemporarySettings& settings)
{
    QStringList names = QDir(settings.folder()).entryList(QDir::Files | QDir::Hidden | QDir::System);
    names.removeAll(QStringLiteral("PVD.INI"));
    return names;
}

// Where the value of `key` starts in the section whose header line is `header`, and how
// long it is, in a file of plain "key=value" lines.
struct Span
{
    qsizetype start = -1;
    qsizetype size = 0;
};

Span valueSpan(const QByteArray& file, const QByteArray& header, const QByteArray& key)
{
    const qsizetype section = file.indexOf(header);
    const qsizetype line = file.indexOf("\n" + key + "=", section);
    if (section < 0 || line < 0)
        return {};
    const qsizetype start = line + 1 + key.size() + 1;
    qsizetype end = start;
    while (end < file.size() && file[end] != '\n' && file[end] != '\r')
        ++end;
    return {start, end - start};
}

// The bytes that `after` holds beyond `before` when it is `before` with one run of bytes
// inserted somewhere, and nothing when it is anything else.
std::optional<QByteArray> insertedBytes(const QByteArray& before, const QByteArray& after)
{
    const qsizetype grown = after.size() - before.size();
    if (grown < 0)
        return std::nullopt;
    const qsizetype prefix = std::mismatch(before.cbegin(), before.cend(), after.cbegin()).first - before.cbegin();
    if (QByteArrayView(after).sliced(prefix + grown) != QByteArrayView(before).sliced(prefix))
        return std::nullopt;
    return after.mid(prefix, grown);
}

// Every cell in which two launcher states differ, by name.
QStringList differences(const LauncherState& a, const LauncherState& b)
{
    QStringList cells;
    if (a.ViewerPath != b.ViewerPath)
        cells << QStringLiteral("ViewerPath");
    for (int section = 0; section <= LauncherState::sectionCount; ++section) {
        if (a.SectionNames[section] != b.SectionNames[section])
            cells << QStringLiteral("SectionNames[%1]").arg(section);
        for (int entry = 0; entry <= LauncherState::entryCount; ++entry) {
            if (a.EntryComments[section][entry] != b.EntryComments[section][entry])
                cells << QStringLiteral("EntryComments[%1][%2]").arg(section).arg(entry);
            if (a.EntryFiles[section][entry] != b.EntryFiles[section][entry])
                cells << QStringLiteral("EntryFiles[%1][%2]").arg(section).arg(entry);
        }
    }
    return cells;
}

LauncherState loaded()
{
    LauncherState state;
    LoadLauncherState(state);
    return state;
}

// The file of the crash test after `writes` writes of the endless writer over `keys` keys:
// the catalogue, the writer's section, and a megabyte of lines nobody writes, so that a
// write takes long enough for kills to land inside it.
QByteArray loopFile(qint64 writes, int keys)
{
    static const QByteArray head = test::fixtureCatalogue();
    static const QByteArray tail = [] {
        QByteArray lines = "[NOTES]\n";
        for (int line = 0; lines.size() < 1024 * 1024; ++line)
            lines += "; note " + QByteArray::number(line) + " that no writer touches " + QByteArray(40, '.') + "\n";
        return lines;
    }();
    QByteArray file = head + "[LOOP]\n";
    for (int key = 0; key < keys; ++key)
        file += utf8(test::loopKey(key) + '=' + test::loopValue(key, test::loopRound(writes, key, keys))) + '\n';
    return file + tail;
}

// The number of the last write a killed endless writer reported, from what it printed.
qint64 lastReportedWrite(const QByteArray& output)
{
    const QByteArray whole = output.left(output.lastIndexOf('\n'));
    return whole.mid(whole.lastIndexOf('\n') + 1).toLongLong();
}

} // namespace

class TestSettingsFaults : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void killedWriterLeavesOldOrNewFile();
    void writerKilledAtEachStep_data();
    void writerKilledAtEachStep();
    void twoWritersKeepEveryKey_data();
    void twoWritersKeepEveryKey();
    void failedWriteKeepsTheOldFile_data();
    void failedWriteKeepsTheOldFile();
    void writeThatRunsOutOfRoom_data();
    void writeThatRunsOutOfRoom();
    void damagedFileIsReadAndKept_data();
    void damagedFileIsReadAndKept();
    void addedLinesLeaveTheOthersWhole_data();
    void addedLinesLeaveTheOthersWhole();
    void savingTheSameAgainChangesNothing_data();
    void savingTheSameAgainChangesNothing();
    void shiftJisFileStaysShiftJis_data();
    void shiftJisFileStaysShiftJis();
    void valuesStayOnTheirLine_data();
    void valuesStayOnTheirLine();
    void writeWorksOnTheFileAsOnDisk_data();
    void writeWorksOnTheFileAsOnDisk();
};

void TestSettingsFaults::initTestCase()
{
    setUpProgram(*qApp);
    QVERIFY(QFile::exists(settingsWriter()));
}

// A second program writes keys without end and is killed at random moments. After every
// kill the file is, byte for byte, the one before the write in hand or the one after it,
// and every write the writer saw succeed is in it.
void TestSettingsFaults::killedWriterLeavesOldOrNewFile()
{
    test::TemporarySettings settings;
    constexpr int keys = 12;
    constexpr int kills = 200;
    qint64 writes = 0;
    settings.write(loopFile(writes, keys));
    // PVD_TEST_SEED replays a run: the seed is printed whatever happens.
    bool fromEnvironment = false;
    const quint32 given = qEnvironmentVariable("PVD_TEST_SEED").toUInt(&fromEnvironment);
    const quint32 seed = fromEnvironment ? given : QRandomGenerator::global()->generate();
    qInfo("seed %u%s; PVD_TEST_SEED=%u replays this run", seed, fromEnvironment ? " (from PVD_TEST_SEED)" : "", seed);
    QRandomGenerator random(seed);
    int leftBehind = 0;
    int unreported = 0;

    for (int kill = 0; kill < kills; ++kill) {
        QProcess writer;
        writer.start(settingsWriter(), {"loop", "pvd.ini", "LOOP", QString::number(keys), QString::number(writes)});
        QVERIFY(writer.waitForStarted());
        QVERIFY2(writer.waitForReadyRead(30000), "the writer wrote nothing");
        ::usleep(random.bounded(20000));
        ::kill(pid_t(writer.processId()), SIGKILL);
        QVERIFY(writer.waitForFinished());
        QVERIFY2(writer.exitStatus() == QProcess::CrashExit, "a write failed");

        const qint64 reported = lastReportedWrite(writer.readAllStandardOutput()) + 1;
        QVERIFY(reported > writes);
        const QByteArray file = settings.read();
        if (file == loopFile(reported, keys)) {
            writes = reported;
        } else {
            QVERIFY2(file == loopFile(reported + 1, keys),
                     qPrintable(QStringLiteral("after kill %1 (seed %2) the file is neither the one after write %3 "
                                               "nor the one after write %4")
                                    .arg(kill + 1)
                                    .arg(seed)
                                    .arg(reported)
                                    .arg(reported + 1)));
            writes = reported + 1; // the write in hand was renamed into place, not yet reported
            ++unreported;
        }
        // A writer killed after its new file got a name and before the rename leaves that
        // file beside the old one; it is never taken for the settings file, and the next
        // writer removes it before it writes: there is never more than the last one.
        const QStringList stray = strayFiles(settings);
        QVERIFY2(stray.size() <= 1, qPrintable(stray.join(' ') + QStringLiteral(" (seed %1)").arg(seed)));
        for (const QString& name : stray)
            QVERIFY2(QRegularExpression(QStringLiteral("^\\.PVD\\.INI\\.pvd-[a-z0-9]{6}$")).match(name).hasMatch(),
                     qPrintable(name));
        leftBehind += int(stray.size());
    }
    QVERIFY(platform::writeProfileString("LOOP", "after", "kills", "pvd.ini").ok());
    QCOMPARE(strayFiles(settings), QStringList{});
    // The writer does nothing but write, so nearly every kill lands inside a write.
    qInfo("%d kills survived (seed %u), %lld writes kept; %d kills came after a rename the writer had not "
          "reported yet, %d between naming the new file and renaming it",
          kills, seed, writes, unreported, leftBehind);
}

void TestSettingsFaults::writerKilledAtEachStep_data()
{
    // clang-format off
    QTest::addColumn<QString>("step");
    QTest::addColumn<bool>("named");     // the file system has no unnamed files
    QTest::addColumn<bool>("saved");     // the new file is in place
    QTest::addColumn<bool>("leftover");  // a file is left beside it, which the next write removes
    // The unnamed new file gets its name just before the rename, and is closed after it.
    QTest::newRow("unnamed: before the new file") << "create" << false << false << false;
    QTest::newRow("unnamed: before its attributes") << "attributes" << false << false << false;
    QTest::newRow("unnamed: before its mode") << "mode" << false << false << false;
    QTest::newRow("unnamed: before its write") << "write" << false << false << false;
    QTest::newRow("unnamed: before its sync") << "file-sync" << false << false << false;
    QTest::newRow("unnamed: before it gets a name") << "link" << false << false << false;
    QTest::newRow("unnamed: named, before the rename") << "rename" << false << false << true;
    QTest::newRow("unnamed: renamed, before its close") << "close" << false << true << false;
    QTest::newRow("unnamed: before the folder's sync") << "folder-sync" << false << true << false;
    // Without O_TMPFILE the new file has its name from the start.
    QTest::newRow("named: before the new file") << "create" << true << false << false;
    QTest::newRow("named: before its attributes") << "attributes" << true << false << true;
    QTest::newRow("named: before its mode") << "mode" << true << false << true;
    QTest::newRow("named: before its write") << "write" << true << false << true;
    QTest::newRow("named: before its sync") << "file-sync" << true << false << true;
    QTest::newRow("named: before its close") << "close" << true << false << true;
    QTest::newRow("named: before the rename") << "rename" << true << false << true;
    QTest::newRow("named: before the folder's sync") << "folder-sync" << true << true << false;
    // clang-format on
}

// A writer killed at each step of a write leaves the old file or the new one, and beside it
// nothing, but for the one step between naming the new file and renaming it; what is left
// there goes at the next write.
void TestSettingsFaults::writerKilledAtEachStep()
{
    QFETCH(QString, step);
    QFETCH(bool, named);
    QFETCH(bool, saved);
    QFETCH(bool, leftover);
    test::TemporarySettings settings;
    const QByteArray before = test::fixtureCatalogue();
    settings.write(before);
    QProcess writer;
    writer.start(settingsWriter(),
                 {"killed", step, named ? "named" : "unnamed", "pvd.ini", "SEC3", "7a", "written by the killed one"});
    QVERIFY(writer.waitForFinished());
    QCOMPARE(writer.exitStatus(), QProcess::CrashExit);
    if (saved)
        QCOMPARE(loaded().EntryComments[3][7], QStringLiteral("written by the killed one"));
    else
        QCOMPARE(settings.read(), before);
    QCOMPARE(strayFiles(settings).size(), leftover ? 1 : 0);
    QVERIFY(platform::writeProfileString("SEC3", "7b", "next", "pvd.ini").ok());
    QCOMPARE(strayFiles(settings), QStringList{});
}

void TestSettingsFaults::twoWritersKeepEveryKey_data()
{
    // clang-format off
    QTest::addColumn<bool>("flockRefused");
    QTest::newRow("flock on the folder") << false;
    QTest::newRow("flock refused with ENOLCK: an fcntl lock on a lock file") << true;
    // clang-format on
}

// Two programs write 500 keys each into one section of one file at the same time. Each
// write works on the file as the other has left it, so none is lost, also where the file
// system refuses flock (as some network file systems do).
void TestSettingsFaults::twoWritersKeepEveryKey()
{
    QFETCH(bool, flockRefused);
    test::TemporarySettings settings;
    const QByteArray before = test::fixtureCatalogue() + "[SHARED]\nfirst=line\n";
    settings.write(before);
    constexpr int count = 500;
    QProcess first;
    QProcess second;
    if (flockRefused) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("SETTINGS_WRITER_NO_FLOCK", "1");
        first.setProcessEnvironment(environment);
        second.setProcessEnvironment(environment);
    }
    first.start(settingsWriter(), {"keys", "pvd.ini", "SHARED", "a", QString::number(count)});
    second.start(settingsWriter(), {"keys", "pvd.ini", "SHARED", "b", QString::number(count)});
    QVERIFY(first.waitForStarted());
    QVERIFY(second.waitForStarted());
    first.write("go\n");
    second.write("go\n");
    QVERIFY(first.waitForBytesWritten());
    QVERIFY(second.waitForBytesWritten());
    QVERIFY(first.waitForFinished(120000));
    QVERIFY(second.waitForFinished(120000));
    QVERIFY2(first.exitCode() == 0, first.readAllStandardError().constData());
    QVERIFY2(second.exitCode() == 0, second.readAllStandardError().constData());

    const QByteArray after = settings.read();
    QVERIFY(after.startsWith(before));
    const platform::ProfileDocument document(after);
    int kept = 0;
    for (const QString& prefix : {QStringLiteral("a"), QStringLiteral("b")}) {
        for (int index = 0; index < count; ++index) {
            const auto value = document.value(u"SHARED", QString(prefix + QString::number(index)), 1024);
            QVERIFY2(value == test::parallelValue(prefix, index), qPrintable(prefix + QString::number(index)));
            ++kept;
        }
    }
    QCOMPARE(QByteArray(after).count('\n'), QByteArray(before).count('\n') + 2 * count);
    // New keys go to the end of the section, so the lines show in which order the writes
    // were made: the more often the writer changes, the more the two ran side by side.
    int turns = 0;
    char last = 0;
    for (const QByteArray& line : after.mid(before.size()).split('\n')) {
        if (!line.isEmpty() && line[0] != last) {
            ++turns;
            last = line[0];
        }
    }
    qInfo("%d of %d keys kept; the writers took %d turns", kept, 2 * count, turns);
}

void TestSettingsFaults::failedWriteKeepsTheOldFile_data()
{
    // clang-format off
    QTest::addColumn<QString>("fault");
    QTest::newRow("read-only settings file") << "read-only file";
    QTest::newRow("settings folder without write permission") << "read-only folder";
    QTest::newRow("plain file where the settings folder belongs") << "file for folder";
    QTest::newRow("plain file where the folder above belongs") << "file for parent";
    QTest::newRow("folder where the settings file belongs") << "folder for file";
    // clang-format on
}

// Each failed write shows the message once and leaves every file as it was: no new
// contents, no half-written file beside the old one.
void TestSettingsFaults::failedWriteKeepsTheOldFile()
{
    QFETCH(QString, fault);
    test::TemporarySettings settings;
    const QByteArray before = test::fixtureCatalogue();
    settings.write(before);
    QString kept = settings.filePath(); // the file that must stay as it is
    const auto restore = qScopeGuard([&] {
        QFile::setPermissions(settings.folder(),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    });
    if (fault == "read-only file") {
        QVERIFY(QFile::setPermissions(settings.filePath(), QFileDevice::ReadOwner | QFileDevice::ReadGroup));
    } else if (fault == "read-only folder") {
        QVERIFY(QFile::setPermissions(settings.folder(), QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    } else if (fault == "file for folder" || fault == "file for parent") {
        const QString blocked = fault == "file for folder" ? settings.folder() : settings.root() + "/config";
        QVERIFY(QDir(settings.root() + "/config").removeRecursively());
        QVERIFY(QDir().mkpath(QFileInfo(blocked).absolutePath()));
        QFile blocker(blocked);
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        QCOMPARE(blocker.write(before), before.size());
        blocker.close();
        kept = blocked;
    } else if (fault == "folder for file") {
        QVERIFY(QFile::remove(settings.filePath()));
        QVERIFY(QDir().mkpath(settings.filePath() + "/inside"));
        kept = {};
    }

    {
        // Root may create files in a folder without write permission; the interface to the
        // operating system refuses it as the kernel does for everyone else.
        test::FaultInjectingSystem system;
        if (fault == "read-only folder" && ::geteuid() == 0)
            system.fail(test::FaultInjectingSystem::Operation::Create, EACCES);
        const test::MessageRecorder recorder;
        launcherState().ViewerPath = "/opt/new/DOLVU.EXE";
        WriteSetting("DOLVU", "PATH", launcherState().ViewerPath, "PVD.INI");
        WriteSetting("SEC3", "7a", "new comment", "pvd.ini");
        QCOMPARE(recorder.headlines(), (QStringList{writeFailed, writeFailed}));
        QCOMPARE(recorder.messages().first().icon, QMessageBox::Warning);
    }
    if (!kept.isEmpty()) {
        QFile file(kept);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), before);
    }
    if (fault.startsWith("read-only"))
        QCOMPARE(strayFiles(settings), QStringList{});
    if (fault == "folder for file")
        QVERIFY(QFileInfo(settings.filePath() + "/inside").isDir());
    QCOMPARE(launcherState().ViewerPath, QStringLiteral("/opt/new/DOLVU.EXE"));
}

void TestSettingsFaults::writeThatRunsOutOfRoom_data()
{
    // clang-format off
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<qint64>("room");
    QTest::addColumn<bool>("written");
    const QByteArray whole = test::fixtureCatalogue();
    // Under 16 KiB, and larger: on both sides of any buffer a writer might have.
    const QByteArray small = whole.left(whole.indexOf("[SEC5]"));
    for (const QByteArray& before : {small, whole}) {
        const char* size = before.size() < 16 * 1024 ? "catalogue under 16 KiB" : "catalogue of 37 KB";
        const qint64 needed = platform::ProfileDocument(before).withValue(u"SEC3", u"7a", u"新しいコメント")->size();
        QTest::addRow("%s, no room at all", size) << before << qint64(0) << false;
        QTest::addRow("%s, room for 4096 bytes", size) << before << qint64(4096) << false;
        QTest::addRow("%s, room for a tenth of the file", size) << before << needed / 10 << false;
        QTest::addRow("%s, room for all but its last byte", size) << before << needed - 1 << false;
        QTest::addRow("%s, room for exactly the file", size) << before << needed << true;
    }
    // clang-format on
}

// A write that stops part-way, as on a full disk (here a limit on the size of the files
// the writing program may make): the message is shown and the old file stays.
void TestSettingsFaults::writeThatRunsOutOfRoom()
{
    QFETCH(QByteArray, before);
    QFETCH(qint64, room);
    QFETCH(bool, written);
    test::TemporarySettings settings;
    settings.write(before);
    QProcess writer;
    writer.start(settingsWriter(), {"limited", QString::number(room), "pvd.ini", "SEC3", "7a", "新しいコメント"});
    QVERIFY(writer.waitForFinished());
    QCOMPARE(writer.exitStatus(), QProcess::NormalExit);
    QCOMPARE(writer.exitCode(), 0);
    const QByteArray shown = writer.readAllStandardOutput();
    if (written) {
        QCOMPARE(shown, QByteArray());
        QCOMPARE(settings.read(), *platform::ProfileDocument(before).withValue(u"SEC3", u"7a", u"新しいコメント"));
    } else {
        QVERIFY2(QString::fromUtf8(shown).startsWith("message: " + writeFailed + "\n"), shown.constData());
        QCOMPARE(settings.read(), before);
    }
    QCOMPARE(strayFiles(settings), QStringList{});
}

void TestSettingsFaults::damagedFileIsReadAndKept_data()
{
    // clang-format off
    // Every file names the viewer "/v" and has a section 3 named "three" whose entry 7 has
    // the comment "seven" and the data file `file7`.
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("file7");
    const auto row = [](const char* name, const QByteArray& file, const QString& file7 = "/data/7.lzh") {
        QTest::newRow(name) << file << file7;
    };
    const QByteArray section3 = "[SEC3]\nSECNAME=three\n7a=seven\n7b=/data/7.lzh\n";

    QByteArray binary;
    QRandomGenerator random(7);
    for (int byte = 0; byte < 4096; ++byte)
        binary += char(random.bounded(256));
    row("binary bytes", "[DOLVU]\nPATH=/v\n[JUNK]\n" + binary + "\n" + section3);
    row("NUL bytes",
        bytes("[DOLVU]\nPATH=/v\0hidden\n\0\0\0\n[SEC3]\nSEC\0NAME=x\nSECNAME=three\n7a=seven\n7b=/data/7\0.lzh\n"),
        "/data/7");
    row("UTF-8 byte order mark", "\xEF\xBB\xBF[DOLVU]\nPATH=/v\n" + section3);
    row("CR line ends", "[DOLVU]\rPATH=/v\r[SEC3]\rSECNAME=three\r7a=seven\r7b=/data/7.lzh\r");
    row("mixed line ends", "[DOLVU]\r\nPATH=/v\n[SEC3]\rSECNAME=three\n\r7a=seven\r\n7b=/data/7.lzh\n\n");
    row("no final line break", "[DOLVU]\nPATH=/v\n[SEC3]\nSECNAME=three\n7a=seven\n7b=/d7", "/d7");
    row("lone lead byte at the end", "[DOLVU]\nPATH=/v\n[SEC3]\nSECNAME=three\n7a=seven\n7b=/d7\x82",
        QStringLiteral("/d7\uFFFD"));
    row("line of a megabyte",
        "[DOLVU]\nPATH=/v\n; " + QByteArray(1 << 20, '[') + "\n[SEC3]\nSECNAME=three\n7a=seven\n7b=/"
            + QByteArray(1 << 20, 'x') + "\n",
        "/" + QString(254, 'x'));
    QByteArray bulk = "[BULK]\n";
    // The largest file taken: larger ones are refused (see largeFilesAreRefused).
    for (int key = 0; bulk.size() < platform::maxSettingsFileSize - 1024; ++key)
        bulk += "key" + QByteArray::number(key) + "=" + QByteArray(500, 'v') + "\n";
    row("file of nearly 16 MiB", "[DOLVU]\nPATH=/v\n" + bulk + section3);
    row("repeated sections and keys",
        "[DOLVU]\nPATH=/v\nPATH=/second\n[SEC3]\nSECNAME=three\n7a=seven\n7a=again\n7b=/data/7.lzh\n"
        "[dolvu]\nPATH=/third\n[SEC3]\nSECNAME=repeated\n7b=/repeated\n[ sec3 ]\n9a=repeated\n");
    row("keys before any section", "PATH=/orphan\nSECNAME=orphan\n7a=orphan\n9a=orphan\n[DOLVU]\nPATH=/v\n" + section3);
    row("lines that are neither",
        "   \n\t\n[\n]\n[]\n=\n==x\n;[SEC3]\n[DOLVU\n[DOLVU]\n=/x\nPATH=/v\n" + section3 + "[SEC5\n5a=inside\n");
    // clang-format on
}

// The program starts on a damaged file and reads what it can; each write then changes its
// own line, or adds its own lines, and keeps every other byte of the file.
void TestSettingsFaults::damagedFileIsReadAndKept()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, file7);
    test::TemporarySettings settings;
    settings.write(file);

    MainWindow window;
    QVERIFY(test::showActive(&window));
    const auto* sections = window.findChild<toolkit::DropDownList*>("Combo1");
    QCOMPARE(sections->count(), LauncherState::sectionCount);
    QCOMPARE(sections->itemText(2), ListLabel(3, "three"));
    const LauncherState start = launcherState();
    QCOMPARE(start.ViewerPath, QStringLiteral("/v"));
    QCOMPARE(start.EntryComments[3][7], QStringLiteral("seven"));
    QCOMPARE(start.EntryFiles[3][7], file7);

    const test::MessageRecorder recorder;
    const qsizetype at = file.indexOf("7a=seven") + 3;
    WriteSetting("SEC3", "7a", "changed", "pvd.ini");
    const QByteArray replaced = settings.read();
    QVERIFY(replaced == file.left(at) + "changed" + file.mid(at + 5));

    WriteSetting("SEC3", "9a", "added", "pvd.ini");
    const QByteArray withKey = settings.read();
    const std::optional<QByteArray> key = insertedBytes(replaced, withKey);
    QVERIFY(key);
    QVERIFY2(key->contains("9a=added"), key->constData());

    WriteSetting("SEC20", "SECNAME", "twenty", "pvd.ini");
    const std::optional<QByteArray> section = insertedBytes(withKey, settings.read());
    QVERIFY(section);
    QVERIFY2(section->contains("[SEC20]") && section->contains("SECNAME=twenty"), section->constData());
    QCOMPARE(recorder.texts(), QStringList{});

    LauncherState expected = start;
    expected.EntryComments[3][7] = "changed";
    expected.EntryComments[3][9] = "added";
    expected.SectionNames[20] = "twenty";
    QCOMPARE(differences(loaded(), expected), QStringList{});
}

void TestSettingsFaults::addedLinesLeaveTheOthersWhole_data()
{
    // clang-format off
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QString>("section");
    QTest::addColumn<QByteArray>("after");
    QTest::newRow("CR line added before an empty LF line") << QByteArray("[SEC3]\r7a=seven\r\n\n[SEC4]\r") << "SEC3"
                                                           << QByteArray("[SEC3]\r7a=seven\r\n8a=new\r\n\n[SEC4]\r");
    QTest::newRow("section added after a lone CR in a file of LF lines")
        << QByteArray("[SEC3]\n7a=seven\r") << "SEC9" << QByteArray("[SEC3]\n7a=seven\r[SEC9]\n8a=new\n");
    QTest::newRow("section added after a CR in a file of CR lines")
        << QByteArray("[SEC3]\r7a=seven\r") << "SEC9" << QByteArray("[SEC3]\r7a=seven\r\r[SEC9]\r8a=new\r");
    // clang-format on
}

// In a file of mixed line ends, lines added by a write end so that the lines around them
// stay as they were: an empty line is not taken into the new line's CR LF, nor the CR
// ending the file into a CR LF.
void TestSettingsFaults::addedLinesLeaveTheOthersWhole()
{
    QFETCH(QByteArray, before);
    QFETCH(QString, section);
    QFETCH(QByteArray, after);
    test::TemporarySettings settings;
    settings.write(before);
    const test::MessageRecorder recorder;
    WriteSetting(section, "8a", "new", "pvd.ini");
    QCOMPARE(settings.read(), after);
    QCOMPARE(recorder.texts(), QStringList{});
}

void TestSettingsFaults::savingTheSameAgainChangesNothing_data()
{
    // clang-format off
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<QString>("value");
    QTest::newRow("comment ending in a blank") << QByteArray("7a=old") << "comment ";
    QTest::newRow("comment starting with blanks") << QByteArray("7a=old") << "  comment";
    QTest::newRow("comment between tabs") << QByteArray("7a=old") << "\tcomment\t";
    QTest::newRow("blank comment") << QByteArray("7a=old") << " ";
    QTest::newRow("hand-spaced line, plain comment") << QByteArray("7a =  old  ") << "comment";
    QTest::newRow("hand-spaced line, comment with blanks") << QByteArray("7a =  old  ") << " comment ";
    // clang-format on
}

// SAVE pressed again and again with the same comment leaves the file as the first SAVE
// made it: blanks at the ends of a value do not pile up in the file.
void TestSettingsFaults::savingTheSameAgainChangesNothing()
{
    QFETCH(QByteArray, line);
    QFETCH(QString, value);
    test::TemporarySettings settings;
    settings.write("[SEC3]\nSECNAME=three\n" + line + "\n7b=/data/7.lzh\n");
    WriteSetting("SEC3", "7a", value, "pvd.ini");
    const QByteArray first = settings.read();
    WriteSetting("SEC3", "7a", value, "pvd.ini");
    WriteSetting("SEC3", "7a", value, "pvd.ini");
    QCOMPARE(settings.read(), first);
    QCOMPARE(ReadSetting("SEC3", "7a", "pvd.ini"), value);
}

void TestSettingsFaults::shiftJisFileStaysShiftJis_data()
{
    // clang-format off
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("written");
    const QByteArray header = "[SEC3]\r\n";
    // The half-width katakana ﾃｽ are the bytes C3 BD in Shift-JIS, which are also UTF-8 for ý.
    QTest::newRow("half-width katakana in place of the only other Japanese text")
        << header + shiftJis("7a=表示\r\n") << "7a"
        << "ﾃｽ" << false;
    QTest::newRow("ASCII path in place of the last Japanese text but one that looks like UTF-8")
        << header + shiftJis("7a=ﾃｽ\r\n7b=C:\\表.lzh\r\n") << "7b"
        << "C:\\x.lzh" << false;
    QTest::newRow("half-width katakana beside other Japanese text")
        << header + shiftJis("SECNAME=三\r\n7a=表示\r\n") << "7a"
        << "ﾃｽ" << true;
    QTest::newRow("ASCII in place of the only Japanese text") << header + shiftJis("7a=表示\r\n") << "7a"
                                                              << "plain" << true;
    // clang-format on
}

// A file taken to be Shift-JIS, because it is not UTF-8, is written only so that it stays
// one: a write whose bytes would make the whole file pass for UTF-8 would have its Japanese
// texts, the written one or others, read as other characters from then on. Such a write
// fails with the message; the file keeps what it had.
void TestSettingsFaults::shiftJisFileStaysShiftJis()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, key);
    QFETCH(QString, value);
    QFETCH(bool, written);
    QCOMPARE(platform::detectEncoding(file), platform::TextEncoding::ShiftJis);
    test::TemporarySettings settings;
    settings.write(file);
    const LauncherState start = loaded();

    const test::MessageRecorder recorder;
    WriteSetting("SEC3", key, value, "pvd.ini");

    QCOMPARE(recorder.headlines(), written ? QStringList{} : QStringList{writeFailed});
    LauncherState expected = start;
    if (written)
        (key == "7a" ? expected.EntryComments : expected.EntryFiles)[3][7] = value;
    else
        QCOMPARE(settings.read(), file);
    QCOMPARE(differences(loaded(), expected), QStringList{});
}

void TestSettingsFaults::valuesStayOnTheirLine_data()
{
    // clang-format off
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("shiftJisFile");
    QTest::addColumn<bool>("refused");
    QTest::newRow("section header") << "[SEC4]" << false << false;
    QTest::newRow("section header after blanks") << "  [DOLVU]" << false << false;
    QTest::newRow("closing bracket alone") << "]" << false << false;
    QTest::newRow("brackets inside out") << "]SEC4[" << false << false;
    QTest::newRow("another key and its value") << "PATH=/evil" << false << false;
    QTest::newRow("equals signs only") << "==" << false << false;
    QTest::newRow("comment mark") << "; not a comment" << false << false;
    QTest::newRow("all of them") << "[x]=;][=" << false << false;
    QTest::newRow("path with them") << "/data/[SEC4]/a=b;c.lzh" << false << false;
    QTest::newRow("Shift-JIS characters ending in [ ] and backslash") << "ー‐表ソ" << true << false;
    QTest::newRow("Shift-JIS file, section header") << "[SEC4]" << true << false;
    QTest::newRow("LF and a section") << "x\n[SEC4]\nSECNAME=evil" << false << true;
    QTest::newRow("CR and a key") << "x\rPATH=/evil" << false << true;
    QTest::newRow("CR LF and a key") << "x\r\n7b=/evil" << false << true;
    QTest::newRow("line break at the end") << "/data/7.lzh\n" << false << true;
    QTest::newRow("NUL and a section") << QString::fromUtf8("x\0[SEC4]", 8) << false << true;
    QTest::newRow("Shift-JIS file, LF") << "表\n[SEC4]" << true << true;
    // What a file name that is not UTF-8 becomes as text: not the name, so not stored.
    QTest::newRow("replacement characters") << "/data/\uFFFD\uFFFD.lzh" << false << true;
    QTest::newRow("Shift-JIS file, replacement characters") << "/data/\uFFFD.lzh" << true << true;
    // clang-format on
}

// A section name, comment and data-file path saved as the registration dialog saves them
// (section "SEC3", keys "SECNAME", "7a", "7b"): each lands in its own line and reads back
// as written, or, holding a line break, a NUL or the replacement character U+FFFD, is
// refused with the message. Either way no other key or section appears or changes.
void TestSettingsFaults::valuesStayOnTheirLine()
{
    QFETCH(QString, value);
    QFETCH(bool, shiftJisFile);
    QFETCH(bool, refused);
    const platform::TextEncoding encoding =
        shiftJisFile ? platform::TextEncoding::ShiftJis : platform::TextEncoding::Utf8;
    QByteArray before = test::fixtureCatalogue();
    if (shiftJisFile) {
        before = test::shiftJisCatalogue()
               + shiftJis("[SEC3]\r\nSECNAME=三番\r\n7a=七番\r\n7b=C:\\データ\\七.lzh\r\n[SEC4]\r\nSECNAME=四\r\n");
        if (value == "ー‐表ソ") // the point of the row: trail bytes that look like [ ] and a backslash
            QVERIFY(shiftJis(value).contains('[') && shiftJis(value).contains(']') && shiftJis(value).contains('\\'));
    }
    test::TemporarySettings settings;
    settings.write(before);
    const LauncherState start = loaded();

    const test::MessageRecorder recorder;
    QByteArray expected = before;
    for (const QByteArray& key : {QByteArray("SECNAME"), QByteArray("7a"), QByteArray("7b")}) {
        WriteSetting("SEC3", QString::fromLatin1(key), value, "pvd.ini");
        if (!refused) {
            const Span span = valueSpan(expected, "[SEC3]", key);
            QVERIFY(span.start > 0);
            // A value with blanks at its ends is stored inside quotes, which a read drops.
            const bool quoted = value.startsWith(u' ') || value.endsWith(u' ');
            expected.replace(span.start, span.size,
                             *platform::encodeText(quoted ? '"' + value + '"' : value, encoding));
        }
        QVERIFY2(settings.read() == expected, key.constData());
    }

    QCOMPARE(recorder.headlines(), refused ? QStringList(3, writeFailed) : QStringList{});
    LauncherState after = start;
    if (!refused) {
        after.SectionNames[3] = value; // a value that would read back otherwise is refused
        after.EntryComments[3][7] = value;
        after.EntryFiles[3][7] = value;
    }
    QCOMPARE(differences(loaded(), after), QStringList{});
}

void TestSettingsFaults::writeWorksOnTheFileAsOnDisk_data()
{
    // clang-format off
    QTest::addColumn<QString>("change");
    QTest::newRow("rewritten in place with the same size") << "in place";
    QTest::newRow("replaced by another file") << "replaced";
    QTest::newRow("converted to Shift-JIS with CR LF") << "shift-jis";
    QTest::newRow("renamed to lower case") << "renamed";
    QTest::newRow("removed") << "removed";
    // clang-format on
}

// While the program runs, another program changes the settings file. The next write
// starts from what is on disk at that moment: the other program's changes stay, and
// nothing of the file as the program read it at start-up comes back.
void TestSettingsFaults::writeWorksOnTheFileAsOnDisk()
{
    QFETCH(QString, change);
    test::TemporarySettings settings;
    const QByteArray original = test::fixtureCatalogue();
    settings.write(original);
    MainWindow window; // loads the file as it was
    QVERIFY(test::showActive(&window));
    QCOMPARE(launcherState().EntryComments[3][8], QStringLiteral("comment 3-8"));

    QByteArray edited = original;
    edited.replace("8a=comment 3-8", "8a=edited! 3-8");
    const QString edit = settings.root() + "/edit";
    QString target = settings.filePath();
    QStringList command;
    if (change == "in place") {
        command = QStringList{"/bin/cp", edit, settings.filePath()}; // cp writes into the same file
    } else if (change == "replaced") {
        command = QStringList{"/bin/mv", edit, settings.filePath()};
    } else if (change == "shift-jis") {
        edited = shiftJis(QString::fromUtf8(edited).replace("\n", "\r\n").replace("edited!", "編集済"));
        command = QStringList{"/bin/mv", edit, settings.filePath()};
    } else if (change == "renamed") {
        edited = original;
        target = settings.folder() + "/pvd.ini";
        command = QStringList{"/bin/mv", settings.filePath(), target};
    } else if (change == "removed") {
        edited.clear();
        command = QStringList{"/bin/rm", settings.filePath()};
    }
    QFile editFile(edit);
    QVERIFY(editFile.open(QIODevice::WriteOnly));
    editFile.write(edited);
    editFile.close();
    QCOMPARE(QProcess::execute(command.takeFirst(), command), 0);

    const test::MessageRecorder recorder;
    WriteSetting("SEC3", "7a", "saved", "pvd.ini");
    QCOMPARE(recorder.texts(), QStringList{});
    QFile result(target);
    QVERIFY(result.open(QIODevice::ReadOnly));
    if (change == "removed") {
        QCOMPARE(result.readAll(), QByteArray("[SEC3]\n7a=saved\n"));
    } else {
        const QByteArray newline = change == "shift-jis" ? "\r" : "";
        QCOMPARE(result.readAll(), QByteArray(edited).replace("7a=comment 3-7" + newline, "7a=saved" + newline));
        QCOMPARE(strayFiles(settings), change == "renamed" ? QStringList{"pvd.ini"} : QStringList{});
        const QString expectedComment = change == "shift-jis" ? QStringLiteral("編集済 3-8")
                                      : change == "renamed"   ? QStringLiteral("comment 3-8")
                                                              : QStringLiteral("edited! 3-8");
        QCOMPARE(loaded().EntryComments[3][8], expectedComment);
    }
    QCOMPARE(loaded().EntryComments[3][7], QStringLiteral("saved"));
}

QTEST_MAIN(TestSettingsFaults)
#include "test_settings_faults.moc"
