// Files and folders with names that are hard to handle (line breaks, bytes that are not
// UTF-8, 255 bytes), a folder of 100,000 files, a folder that cannot be read and one removed
// while it is shown: the lists and the dialogs show what they can and never crash or hang,
// and a name that cannot be stored in the settings file gives the failed-write message on
// SAVE or OK instead of a wrong or broken file. And many quick starts of the viewer leave
// no zombie and no open file behind in the launcher.
#include "folder_tree.h"
#include "test_support.h"
#include "viewer_record.h"

#include "dialogs/registration_dialog.h"
#include "dialogs/viewer_location_dialog.h"
#include "main_window/main_window.h"
#include "platform/profile_format.h"
#include "platform/text_codec.h"
#include "program/application_setup.h"
#include "settings/launcher_state.h"
#include "settings/settings.h"
#include "toolkit/directory_list.h"
#include "toolkit/drop_down_list.h"
#include "toolkit/file_list.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QScopeGuard>
#include <QTest>

#include <memory>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString writeFailed = QStringLiteral("INIファイルが書き込めません");

QByteArray shiftJis(const QString& text)
{
    return *platform::encodeText(text, platform::TextEncoding::ShiftJis);
}

// Makes a folder or an empty file whose path is any bytes, as another program could.
bool makeEntry(const QByteArray& path, bool folder)
{
    if (folder)
        return ::mkdir(path.constData(), 0755) == 0;
    const int descriptor = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    return descriptor >= 0 && ::close(descriptor) == 0;
}

// The program's current directory for the guard's lifetime, named by its bytes.
struct CurrentFolder
{
    explicit CurrentFolder(const QByteArray& path) : previous(QDir::currentPath())
    {
        QVERIFY2(::chdir(path.constData()) == 0, path.constData());
    }
    ~CurrentFolder() { QDir::setCurrent(previous); }
    QString previous;
};

// The names given to the rows below: the name as it is on disk, in bytes.
struct Name
{
    const char* row;
    QByteArray bytes;
};

QList<Name> fileNames()
{
    return {
        {"line break", "line\nbreak.lzh"},
        {"carriage return", "carriage\rreturn.lzh"},
        {"CR LF and a section", "x\r\n[SEC4]\r\nSECNAME=evil.lzh"},
        {"bytes that are not UTF-8", "\xff\xfe\xfd.lzh"},
        {"Shift-JIS bytes", shiftJis("表示.lzh")},
        {"255 bytes", QByteArray(251, 'n') + ".lzh"},
        {"Japanese near 255 bytes", QString(83, u'表').toUtf8() + ".lzh"},
        {"brackets, equals and semicolon", "[SEC4]=;.lzh"},
        {"wildcards", "*?.lzh"},
        {"blanks only", "   .lzh"},
        {"tab", "a\tb.lzh"},
    };
}

QList<Name> folderNames()
{
    return {
        {"line break", "line\nbreak"},
        {"bytes that are not UTF-8", "\xff\xfe"},
        {"255 bytes", QByteArray(255, 'd')},
        {"brackets, equals and semicolon", "[SEC4]=;"},
    };
}

// The descriptors this process has open that a start of a program could leave behind (its
// pipes, files and sockets), each number with what it leads to. The event loops' own
// descriptors (eventfd, epoll, timerfd, inotify: "anon_inode:") are left out: Qt's worker
// threads make and close them on their own schedule, an idle one after 30 s.
QStringList openDescriptors()
{
    QStringList descriptors;
    const QString folder = QStringLiteral("/proc/self/fd");
    for (const QString& entry : QDir(folder).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
        char target[4096];
        const ssize_t size = ::readlink(QFile::encodeName(folder + '/' + entry).constData(), target, sizeof target);
        if (size <= 0) // closed meanwhile, as the listing's own descriptor is
            continue;
        const QByteArray leadsTo(target, size);
        if (leadsTo.endsWith("/fd") || leadsTo.startsWith("anon_inode:"))
            continue;
        descriptors << entry + " -> " + QString::fromUtf8(leadsTo);
    }
    return descriptors;
}

// A loaded catalogue and the registration dialog opened over it, in the current directory.
struct Registration
{
    Registration()
    {
        settings.write(test::fixtureCatalogue());
        LoadLauncherState(launcherState());
        before = settings.read();
    }

    void open()
    {
        dialog = std::make_unique<RegistrationDialog>();
        QVERIFY(test::showActive(dialog.get()));
        waitFilled();
    }

    // Until the directory and file lists show every entry of their folders.
    void waitFilled() const { test::waitListsFilled(dialog.get()); }

    // Section 3, entry 7, picked as a user picks them.
    void pickSection3Entry7() const
    {
        test::pickItem(dialog->findChild<toolkit::DropDownList*>("Combo1"), 2);
        test::pickItem(dialog->findChild<toolkit::DropDownList*>("Combo2"), 6);
    }

    toolkit::DirectoryList* dir1() const { return dialog->findChild<toolkit::DirectoryList*>("Dir1"); }
    toolkit::FileList* file1() const { return dialog->findChild<toolkit::FileList*>("File1"); }
    QLabel* label1() const { return dialog->findChild<QLabel*>("Label1"); }
    // Clicks SAVE and waits until its writes are done.
    void save() const
    {
        QTest::mouseClick(dialog->findChild<QPushButton*>("Command2"), Qt::LeftButton);
        QVERIFY(test::waitForWindowWork());
    }

    // The file as it was with entry 7 of section 3 given this data file.
    QByteArray withEntryFile(const QString& path) const
    {
        return QByteArray(before).replace("\n7b=/data/3/7.lzh\n", "\n7b=" + path.toUtf8() + "\n");
    }

    test::TemporarySettings settings;
    QByteArray before;
    std::unique_ptr<RegistrationDialog> dialog;
};

} // namespace

class TestHostileNames : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void listsShowTheName_data();
    void listsShowTheName();
    void folderBeyondTheLongestPath();
    void hundredThousandFiles();
    void unreadableFolderInTheDialog();
    void folderRemovedWhileTheDialogShowsIt_data();
    void folderRemovedWhileTheDialogShowsIt();
    void savedDataFile_data();
    void savedDataFile();
    void savedViewer_data();
    void savedViewer();
    void quickStartsLeaveNothingBehind();
};

void TestHostileNames::initTestCase()
{
    setUpProgram(*qApp);
}

void TestHostileNames::listsShowTheName_data()
{
    // clang-format off
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<bool>("folder");
    for (const Name& name : fileNames())
        QTest::newRow(qPrintable(QStringLiteral("file, ") + name.row)) << name.bytes << false;
    for (const Name& name : folderNames())
        QTest::newRow(qPrintable(QStringLiteral("folder, ") + name.row)) << name.bytes << true;
    // clang-format on
}

// The file list shows a file and the directory list a folder by the name as text, drawn
// without trouble. A folder whose name is text can be opened; one whose bytes are no text
// cannot be named again, and opening it leaves the list where it was.
void TestHostileNames::listsShowTheName()
{
    QFETCH(QByteArray, name);
    QFETCH(bool, folder);
    test::Scratch scratch;
    const QByteArray place = QFile::encodeName(scratch.path("place"));
    QVERIFY(makeEntry(place, true));
    QVERIFY(makeEntry(place + '/' + name, folder));
    const QString shown = QFile::decodeName(name);

    toolkit::FileList files;
    files.setPattern("*.cnf;*.lzh");
    files.setPath(scratch.path("place"));
    toolkit::DirectoryList folders;
    folders.setPath(scratch.path("place"));
    files.show();
    folders.show();
    QVERIFY(QTest::qWaitForWindowExposed(&files));
    QVERIFY(QTest::qWaitForWindowExposed(&folders));
    test::waitFilled(&files);
    test::waitFilled(&folders);
    QVERIFY(!files.grab().isNull() && !folders.grab().isNull()); // every row drawn
    QCOMPARE(test::shownTexts(&files), folder ? QStringList{} : QStringList{shown});
    QCOMPARE(test::subdirectories(&folders), folder ? QStringList{shown} : QStringList{});
    if (!folder) {
        test::clickRow(&files, shown);
        QCOMPARE(toolkit::SelectedFilePath(files), scratch.path("place/") + shown);
        return;
    }

    test::doubleClickRow(&folders, shown);
    const bool nameIsText = QFile::encodeName(shown) == name;
    QCOMPARE(folders.path(), nameIsText ? scratch.path("place/") + shown : scratch.path("place"));
    files.setPath(folders.path());
    test::waitFilled(&files);
    QCOMPARE(files.model()->rowCount(), 0);
}

// A folder deeper than the longest path the system takes (PATH_MAX, 4096 bytes): the
// lists go as deep as they can and stop there.
void TestHostileNames::folderBeyondTheLongestPath()
{
    test::Scratch scratch;
    const QByteArray step(200, 'p');
    constexpr int depth = 25; // 25 * 201 bytes, beyond 4096
    // Made, and removed again, one folder at a time from the one above: no path reaches
    // that deep.
    std::vector<int> folders{::open(QFile::encodeName(scratch.root).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
    const auto removeAll = qScopeGuard([&] {
        for (qsizetype level = qsizetype(folders.size()) - 1; level > 0; --level) {
            ::close(folders[size_t(level)]);
            ::unlinkat(folders[size_t(level - 1)], step.constData(), AT_REMOVEDIR);
        }
        ::close(folders.front());
    });
    QByteArray deepest = QFile::encodeName(scratch.root);
    for (int level = 0; level < depth; ++level) {
        QVERIFY(::mkdirat(folders.back(), step.constData(), 0755) == 0);
        folders.push_back(::openat(folders.back(), step.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        QVERIFY(folders.back() >= 0);
        deepest += '/' + step;
    }
    QVERIFY(deepest.size() > 4096);

    toolkit::DirectoryList list;
    list.setPath(QFile::decodeName(deepest));
    QVERIFY(list.path().startsWith(scratch.root + '/' + step));
    QVERIFY(QFileInfo(list.path()).isDir());
    toolkit::FileList files;
    files.setPath(QFile::decodeName(deepest));
    test::waitFilled(&files);
    QCOMPARE(files.model()->rowCount(), 0);
    // Opening folder after folder goes no further than the system allows.
    test::waitFilled(&list);
    for (int level = 0; level < depth && !test::subdirectories(&list).isEmpty(); ++level) {
        const QString before = list.path();
        test::doubleClickRow(&list, test::subdirectories(&list).first());
        test::waitFilled(&list);
        if (list.path() == before)
            break;
    }
    QVERIFY(QFileInfo(list.path()).isDir());
    QVERIFY(list.path().size() < deepest.size());
}

// The registration dialog opened in a folder of 100,000 data files lists them all; the
// last one can be picked and saved.
void TestHostileNames::hundredThousandFiles()
{
    test::Scratch scratch;
    const QByteArray many = QFile::encodeName(scratch.path("many"));
    QVERIFY(makeEntry(many, true));
    constexpr int count = 100000;
    for (int file = 0; file < count; ++file)
        QVERIFY(makeEntry(many + '/' + QByteArray::number(file).rightJustified(6, '0') + ".lzh", false));

    Registration registration;
    const CurrentFolder current(many);
    registration.open();
    QCOMPARE(registration.file1()->model()->rowCount(), count);
    QCOMPARE(test::shownTexts(registration.file1()).first(), QStringLiteral("000000.lzh"));
    registration.pickSection3Entry7();
    test::clickRow(registration.file1(), "099999.lzh");
    const QString path = scratch.path("many/099999.lzh");
    QCOMPARE(registration.label1()->text(), path);
    const test::MessageRecorder recorder;
    registration.save();
    QCOMPARE(recorder.texts(), QStringList{});
    QCOMPARE(registration.settings.read(), registration.withEntryFile(path));
}

// A folder without read permission: the dialog shows it as the current directory with nothing
// in it, and the user can go on elsewhere.
void TestHostileNames::unreadableFolderInTheDialog()
{
    test::Scratch scratch;
    test::makeTree(scratch.root, {"work/", "work/SET1.LZH", "work/locked/", "work/locked/inner/", "work/locked/x.lzh"});
    test::FaultInjectingSystem system;
    system.denyFolder(QFile::encodeName(scratch.path("work/locked")));
    Registration registration;
    const CurrentFolder current(QFile::encodeName(scratch.path("work")));
    registration.open();

    test::doubleClickRow(registration.dir1(), "locked");
    QCOMPARE(registration.dir1()->path(), scratch.path("work/locked"));
    registration.waitFilled();
    QCOMPARE(test::subdirectories(registration.dir1()), QStringList{});
    QCOMPARE(registration.file1()->model()->rowCount(), 0);
    QCOMPARE(registration.label1()->text(), scratch.path("work/locked/"));
    QCOMPARE(launcherState().CurrentDataFile, scratch.path("work/locked/"));

    test::doubleClickRow(registration.dir1(), "work");
    registration.pickSection3Entry7();
    test::clickRow(registration.file1(), "SET1.LZH");
    const test::MessageRecorder recorder;
    registration.save();
    QCOMPARE(recorder.texts(), QStringList{});
    QCOMPARE(registration.settings.read(), registration.withEntryFile(scratch.path("work/SET1.LZH")));
}

void TestHostileNames::folderRemovedWhileTheDialogShowsIt_data()
{
    // clang-format off
    QTest::addColumn<QString>("removed");
    QTest::addColumn<QString>("fallback");
    QTest::newRow("the folder shown") << "work/sub"
                                      << "work";
    QTest::newRow("the folder shown and the one above") << "work"
                                                        << "";
    // clang-format on
}

// The folder the dialog shows is removed by another program: the lists fall back to the
// nearest folder that is left and the chosen path follows them; the data file clicked
// before stays the entry's, and SAVE stores it.
void TestHostileNames::folderRemovedWhileTheDialogShowsIt()
{
    QFETCH(QString, removed);
    QFETCH(QString, fallback);
    test::Scratch scratch;
    test::makeTree(scratch.root, {"work/", "work/sub/", "work/sub/DEEP.CNF", "work/top.lzh"});
    Registration registration;
    const CurrentFolder current(QFile::encodeName(scratch.path("work/sub")));
    registration.open();
    registration.pickSection3Entry7();
    test::clickRow(registration.file1(), "DEEP.CNF");

    QVERIFY(QDir(scratch.path(removed)).removeRecursively());
    const QString left = fallback.isEmpty() ? scratch.root : scratch.path(fallback);
    QTRY_COMPARE(registration.dir1()->path(), left);
    QCOMPARE(registration.label1()->text(), left + '/');
    QCOMPARE(launcherState().CurrentDataFile, left + '/');
    registration.waitFilled();
    QCOMPARE(test::shownTexts(registration.file1()), fallback.isEmpty() ? QStringList{} : QStringList{"top.lzh"});
    QCOMPARE(launcherState().EntryFiles[3][7], scratch.path("work/sub/DEEP.CNF"));

    const test::MessageRecorder recorder;
    registration.save();
    QCOMPARE(recorder.texts(), QStringList{});
    QCOMPARE(registration.settings.read(), registration.withEntryFile(scratch.path("work/sub/DEEP.CNF")));
}

void TestHostileNames::savedDataFile_data()
{
    // clang-format off
    QTest::addColumn<QByteArray>("folder");
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<bool>("stored");
    for (const Name& name : fileNames()) {
        // Names with a line break or with bytes that are no text cannot be stored as they are.
        const bool stored = !name.bytes.contains('\n') && !name.bytes.contains('\r')
                         && platform::detectEncoding(name.bytes) == platform::TextEncoding::Utf8;
        QTest::newRow(qPrintable(QStringLiteral("file, ") + name.row)) << QByteArray() << name.bytes << stored;
    }
    QTest::newRow("folder, line break") << QByteArray("line\nbreak") << QByteArray("SET1.LZH") << false;
    QTest::newRow("folder, 255 bytes") << QByteArray(255, 'd') << QByteArray("SET1.LZH") << true;
    // clang-format on
}

// The data file picked in the registration dialog's lists and saved: a path that can be
// stored is, whole, in its own line; one that cannot (a line break would end its line,
// bytes that are no text would turn into another name) gives the failed-write message,
// and the settings file stays exactly as it was.
void TestHostileNames::savedDataFile()
{
    QFETCH(QByteArray, folder);
    QFETCH(QByteArray, file);
    QFETCH(bool, stored);
    test::Scratch scratch;
    const QByteArray work = QFile::encodeName(scratch.path("work")) + (folder.isEmpty() ? "" : "/" + folder);
    QVERIFY(QDir().mkpath(QFile::decodeName(work)));
    QVERIFY(makeEntry(work + '/' + file, false));
    const QString path = QFile::decodeName(work + '/' + file);
    // A path that a read would give back cut is refused as well.
    stored = stored && platform::codePageLength(path) < platform::valueBufferSize;

    Registration registration;
    const CurrentFolder current(work);
    registration.open();
    registration.pickSection3Entry7();
    test::clickRow(registration.file1(), QFile::decodeName(file));
    QCOMPARE(registration.label1()->text(), path);
    QCOMPARE(launcherState().EntryFiles[3][7], path);
    const test::MessageRecorder recorder;
    registration.save();

    QCOMPARE(recorder.headlines(), stored ? QStringList{} : QStringList{writeFailed});
    QCOMPARE(registration.settings.read(), stored ? registration.withEntryFile(path) : registration.before);
    if (stored)
        QCOMPARE(ReadSetting("SEC3", "7b", "pvd.ini"), path);
}

void TestHostileNames::savedViewer_data()
{
    // clang-format off
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<bool>("stored");
    QTest::newRow("line break") << QByteArray("DOL\nVU.EXE") << false;
    QTest::newRow("bytes that are not UTF-8") << QByteArray("DOL\xffVU.EXE") << false;
    QTest::newRow("255 bytes") << QByteArray(251, 'v') + ".EXE" << true;
    // clang-format on
}

// The viewer picked in the viewer location dialog and saved with OK, the same way.
void TestHostileNames::savedViewer()
{
    QFETCH(QByteArray, file);
    QFETCH(bool, stored);
    test::TemporarySettings settings;
    const QByteArray before = "[DOLVU]\nPATH=/opt/dolvu/DOLVU.EXE\n[SEC1]\nSECNAME=kept\n";
    settings.write(before);
    test::Scratch scratch;
    const QByteArray work = QFile::encodeName(scratch.path("work"));
    QVERIFY(makeEntry(work, true));
    QVERIFY(makeEntry(work + '/' + file, false));
    const QString path = QFile::decodeName(work + '/' + file);
    stored = stored && platform::codePageLength(path) < platform::valueBufferSize;
    const CurrentFolder current(work);

    ViewerLocationDialog dialog;
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    test::clickRow(dialog.findChild<toolkit::FileList*>("File1"), QFile::decodeName(file));
    QCOMPARE(launcherState().ViewerPath, path);
    const test::MessageRecorder recorder;
    QTest::mouseClick(dialog.findChild<QPushButton*>("Command1"), Qt::LeftButton);
    QVERIFY(test::waitForWindowWork());

    QCOMPARE(recorder.headlines(), stored ? QStringList{} : QStringList{writeFailed});
    QVERIFY(!dialog.isVisible());
    QCOMPARE(settings.read(), stored ? QByteArray(before).replace("/opt/dolvu/DOLVU.EXE", path.toUtf8()) : before);
}

// 200 quick presses of EXECUTE, each starting a viewer that exits at once: every viewer
// runs, and none is left as a zombie of the launcher, nor any descriptor open in it.
void TestHostileNames::quickStartsLeaveNothingBehind()
{
    test::TemporarySettings settings;
    test::Scratch scratch;
    const QString starts = scratch.path("starts");
    const QString viewer = scratch.path("viewer.sh");
    QVERIFY(test::writeFile(viewer, "#!/bin/sh\necho \"$1\" >> '" + QFile::encodeName(starts) + "'\n", true));
    settings.write("[DOLVU]\nPATH=" + QFile::encodeName(viewer) + "\n[SEC1]\n1b=/data/a.lzh\n");
    MainWindow window;
    QVERIFY(test::showActive(&window));
    window.findChild<toolkit::DropDownList*>("Combo1")->setListIndex(0);
    auto* execute = window.findChild<QPushButton*>("Command1");
    const auto started = [&] {
        QFile file(starts);
        return file.open(QIODevice::ReadOnly) ? int(file.readAll().count('\n')) : 0;
    };
    const test::MessageRecorder recorder;
    // Whatever the first start sets up for good is there before counting, and what it holds
    // only while it runs (the pipe its report comes through) is closed once it answers.
    execute->click();
    QTRY_COMPARE(started(), 1);
    QVERIFY(test::waitForWindowWork());
    const QStringList descriptors = openDescriptors();

    constexpr int presses = 200;
    for (int press = 0; press < presses; ++press)
        QTest::mouseClick(execute, Qt::LeftButton);

    QTRY_COMPARE_WITH_TIMEOUT(started(), 1 + presses, 30000);
    QVERIFY(test::waitForWindowWork());
    QCOMPARE(recorder.texts(), QStringList{});
    QCOMPARE(test::childProcesses(), QStringList{});
    QCOMPARE(openDescriptors().join('\n'), descriptors.join('\n'));
}

QTEST_MAIN(TestHostileNames)
#include "test_hostile_names.moc"
