// EXECUTE and Help > "TXTを読む" in the real main window, starting real programs: a
// recording viewer that writes down how it was started, and programs that fail to start.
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
#include <QScopeGuard>
#include <QTest>

#include <memory>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

const QString notFound = "DOLVU.EXEがみつかりません。 正しく設定してください。";
const QString pathNotFound = "DOLVU.EXEのパスが正しく設定されていません。";

// A main window over a settings file of its own, run from a scratch folder of its own as
// current directory, with started recording viewers writing to record().
struct Launcher
{
    Launcher() { QDir().mkpath(work()); }
    ~Launcher() { QDir::setCurrent(m_previousFolder); }

    // Creates and shows the window, which loads the settings file as it stands now.
    bool open()
    {
        if (!QDir::setCurrent(work()))
            return false;
        window = std::make_unique<MainWindow>();
        return test::showActive(window.get());
    }

    QString work() const { return settings.root() + "/work"; }
    QString record() const { return settings.root() + "/record"; }
    QPushButton* executeButton() const { return window->findChild<QPushButton*>("Command1"); }
    void execute() const { QTest::mouseClick(executeButton(), Qt::LeftButton); }

    // A copy of the recording viewer at `folder`/`name` under the scratch space; returns its path.
    QString installViewer(const QString& folder, const QString& name) const
    {
        const QString path = settings.root() + "/" + folder + "/" + name;
        QDir().mkpath(settings.root() + "/" + folder);
        if (!QFile::copy(test::recordingViewer(), path))
            return {};
        return path;
    }

    // The record of the viewer started last, once it has been written and the start's
    // result has been dealt with.
    test::ViewerRecord awaitRecord() const
    {
        [&] { QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(record()), test::eventWaitMs); }();
        settle();
        return test::readViewerRecord(record());
    }

    // Until every start asked for has its result dealt with, its message shown.
    void settle() const { QVERIFY(test::waitForWindowWork()); }

    // Files that a command hidden in a path would have made in the current directory.
    QStringList markers() const { return QDir(work()).entryList({"marker*"}, QDir::Files); }

    test::TemporarySettings settings;
    test::ScopedEnvironment recording{"PVD_RECORDING_FILE", QFile::encodeName(record())};
    std::unique_ptr<MainWindow> window;

private:
    QString m_previousFolder = QDir::currentPath();
};

QList<QByteArray> encoded(const QStringList& texts)
{
    QList<QByteArray> bytes;
    for (const QString& text : texts)
        bytes << QFile::encodeName(text);
    return bytes;
}

} // namespace

class TestLaunching : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void chosenEntryStartsTheViewer_data();
    void chosenEntryStartsTheViewer();
    void viewerReceivesTheTwoPartsLiterally_data();
    void viewerReceivesTheTwoPartsLiterally();
    void startFailures_data();
    void startFailures();
    void messagesComeInTheOrderOfThePresses();
    void startedViewerRunsOnItsOwn();
    void manyQuickStartsLeaveNoZombie();
    void readme_data();
    void readme();
};

void TestLaunching::initTestCase()
{
    setUpProgram(*qApp);
    QVERIFY(QFile::exists(test::recordingViewer()));
}

void TestLaunching::chosenEntryStartsTheViewer_data()
{
    // clang-format off
    QTest::addColumn<QString>("how");
    QTest::newRow("EXECUTE button") << "click";
    QTest::newRow("Enter key") << "enter";
    // clang-format on
}

// The way a user gets there: the viewer and the entry from the settings file, an entry
// picked in the lists, EXECUTE pressed.
void TestLaunching::chosenEntryStartsTheViewer()
{
    QFETCH(QString, how);
    Launcher launcher;
    const QString viewerPath = launcher.installViewer("dolvu", "DOLVU.EXE");
    QByteArray file = "[DOLVU]\nPATH=" + QFile::encodeName(viewerPath) + "\n";
    file += "[SEC3]\nSECNAME=three\n1b=/data/3/1.lzh\n7a=seven\n7b=/data/3/7.lzh\n";
    launcher.settings.write(file);
    QVERIFY(launcher.open());
    test::MessageRecorder messages;
    auto* sections = launcher.window->findChild<toolkit::DropDownList*>("Combo1");
    auto* entries = launcher.window->findChild<toolkit::DropDownList*>("Combo2");
    sections->setListIndex(2);
    entries->setListIndex(6);
    QCOMPARE(launcherState().CurrentDataFile, QStringLiteral("/data/3/7.lzh"));

    if (how == "click") {
        launcher.execute();
    } else {
        launcher.executeButton()->setFocus();
        QTRY_VERIFY(launcher.executeButton()->hasFocus());
        QTest::keyClick(launcher.executeButton(), Qt::Key_Return);
    }

    const test::ViewerRecord record = launcher.awaitRecord();
    QVERIFY(record.valid);
    QCOMPARE(record.programName, QFile::encodeName(viewerPath));
    QCOMPARE(record.arguments, QList<QByteArray>{"/data/3/7.lzh"});
    QCOMPARE(record.folder, QFile::encodeName(launcher.work()));
    QVERIFY(messages.texts().isEmpty());
}

void TestLaunching::viewerReceivesTheTwoPartsLiterally_data()
{
    // clang-format off
    QTest::addColumn<QString>("viewerFolder");
    QTest::addColumn<QString>("viewerName");
    QTest::addColumn<QString>("dataFile");
    QTest::addColumn<QStringList>("arguments");

    QTest::newRow("data file as the one argument")
        << "bin" << "DOLVU.EXE" << "/data/3/7.lzh" << QStringList{"/data/3/7.lzh"};
    QTest::newRow("empty data file gives no argument") << "bin" << "DOLVU.EXE" << "" << QStringList{};
    QTest::newRow("blanks in the data file") << "bin" << "DOLVU.EXE" << "/data/my files/set 1.lzh"
                                             << QStringList{"/data/my files/set 1.lzh"};
    QTest::newRow("blanks around the data file")
        << "bin" << "DOLVU.EXE" << "  /data/a.lzh " << QStringList{"  /data/a.lzh "};
    QTest::newRow("data file of blanks only") << "bin" << "DOLVU.EXE" << " " << QStringList{" "};
    QTest::newRow("blanks in the viewer path")
        << "Program Files/DOLVU Viewer" << "DOLVU VIEW.EXE" << "/data/a.lzh" << QStringList{"/data/a.lzh"};
    const QString shellData = "/data/a.lzh; touch marker1 && touch marker2 | touch marker3 $(touch marker4) "
                              "`touch marker5` 'q' \"d\" $HOME *";
    QTest::newRow("shell characters in the data file")
        << "bin" << "DOLVU.EXE" << shellData << QStringList{shellData};
    QTest::newRow("shell characters in the viewer path")
        << "a;touch marker1&&touch marker2|touch marker3" << "$(touch marker4)`touch marker5`'q'\"d\"*"
        << "/data/a.lzh" << QStringList{"/data/a.lzh"};
    QTest::newRow("shell characters in both")
        << "x; touch marker1 #" << "v $(touch marker2)" << "`touch marker3` && touch marker4"
        << QStringList{"`touch marker3` && touch marker4"};
    QTest::newRow("data file like an option") << "bin" << "DOLVU.EXE" << "-h" << QStringList{"-h"};
    QTest::newRow("Japanese names") << "ビューア" << "表示.EXE" << "/データ/第一 集.lzh"
                                    << QStringList{"/データ/第一 集.lzh"};
    // clang-format on
}

// The command line ViewerPath + Separator + CurrentDataFile arrives in exactly those two
// parts, whatever they hold, and nothing in them is run.
void TestLaunching::viewerReceivesTheTwoPartsLiterally()
{
    QFETCH(QString, viewerFolder);
    QFETCH(QString, viewerName);
    QFETCH(QString, dataFile);
    QFETCH(QStringList, arguments);
    Launcher launcher;
    QVERIFY(launcher.open());
    const QString viewerPath = launcher.installViewer(viewerFolder, viewerName);
    QVERIFY(!viewerPath.isEmpty());
    QCOMPARE(launcherState().Separator, QStringLiteral(" "));
    launcherState().ViewerPath = viewerPath;
    launcherState().CurrentDataFile = dataFile;
    test::MessageRecorder messages;

    launcher.execute();

    const test::ViewerRecord record = launcher.awaitRecord();
    QVERIFY(record.valid);
    QCOMPARE(record.programName, QFile::encodeName(viewerPath));
    QCOMPARE(record.arguments, encoded(arguments));
    QCOMPARE(record.folder, QFile::encodeName(launcher.work()));
    QCOMPARE(launcher.markers(), QStringList{});
    QVERIFY(messages.texts().isEmpty());
    // EXECUTE changes nothing in the state.
    QCOMPARE(launcherState().ViewerPath, viewerPath);
    QCOMPARE(launcherState().CurrentDataFile, dataFile);
}

void TestLaunching::startFailures_data()
{
    // clang-format off
    QTest::addColumn<QString>("viewer"); // a path under the scratch space, or "" for none
    QTest::addColumn<QString>("dataFile");
    QTest::addColumn<QStringList>("messages");

    // The scratch space holds: viewer (the recording viewer), folder/, plain.txt (not
    // executable), script (executable, no "#!"), orphan-script (a missing interpreter).
    QTest::newRow("missing viewer in an existing folder") << "folder/DOLVU.EXE" << "/d.lzh" << QStringList{notFound};
    QTest::newRow("empty viewer path") << "" << "/d.lzh" << QStringList{notFound};
    QTest::newRow("empty viewer path and data file") << "" << "" << QStringList{notFound};
    QTest::newRow("a folder as viewer") << "folder" << "/d.lzh" << QStringList{notFound};
    QTest::newRow("missing folder") << "missing/DOLVU.EXE" << "/d.lzh" << QStringList{pathNotFound};
    QTest::newRow("missing folders") << "missing/deeper/DOLVU.EXE" << "" << QStringList{pathNotFound};
    QTest::newRow("a file where a folder should be") << "plain.txt/DOLVU.EXE" << "/d.lzh"
                                                     << QStringList{pathNotFound};
    QTest::newRow("viewer without execute permission is silent") << "plain.txt" << "/d.lzh" << QStringList{};
    QTest::newRow("file that is no program is silent and not run by a shell") << "script" << "/d.lzh"
                                                                               << QStringList{};
    QTest::newRow("script with a missing interpreter is silent") << "orphan-script" << "" << QStringList{};
    QTest::newRow("started viewer is silent") << "viewer" << "/d.lzh" << QStringList{};
    // clang-format on
}

void TestLaunching::startFailures()
{
    QFETCH(QString, viewer);
    QFETCH(QString, dataFile);
    QFETCH(QStringList, messages);
    Launcher launcher;
    QVERIFY(launcher.open());
    const QString root = launcher.settings.root();
    QVERIFY(QFile::copy(test::recordingViewer(), root + "/viewer"));
    QVERIFY(QDir().mkpath(root + "/folder"));
    QVERIFY(test::writeFile(root + "/plain.txt", "plain text\n", false));
    QVERIFY(test::writeFile(root + "/script", "touch marker1\n", true));
    QVERIFY(test::writeFile(root + "/orphan-script", "#!/nonexistent/sh\ntouch marker1\n", true));
    launcherState().ViewerPath = viewer.isEmpty() ? QString() : root + "/" + viewer;
    launcherState().CurrentDataFile = dataFile;
    const QString pathShown = launcher.window->findChild<QWidget*>("Label4")->property("text").toString();
    test::MessageRecorder recorder;

    launcher.execute();
    launcher.settle();

    QCOMPARE(recorder.texts(), messages);
    for (const test::ShownMessage& message : recorder.messages()) {
        QCOMPARE(message.icon, QMessageBox::NoIcon);
        QCOMPARE(message.buttons.size(), 1);
    }
    if (viewer == "viewer")
        QVERIFY(launcher.awaitRecord().valid);
    QCOMPARE(launcher.markers(), QStringList{});
    // The window stays as it was, ready for another try.
    QVERIFY(launcher.window->isVisible());
    QCOMPARE(launcher.window->findChild<QWidget*>("Label4")->property("text").toString(), pathShown);
    QCOMPARE(launcherState().CurrentDataFile, dataFile);
}

// Quick presses whose starts fail in different ways: one message for each failure, each
// after the one before has been dismissed, in the order of the presses.
void TestLaunching::messagesComeInTheOrderOfThePresses()
{
    Launcher launcher;
    QVERIFY(launcher.open());
    const QString root = launcher.settings.root();
    const QStringList viewers{root + "/DOLVU.EXE", root + "/missing/DOLVU.EXE",
                              launcher.installViewer("bin", "DOLVU.EXE"), root + "/OTHER.EXE"};
    test::MessageRecorder recorder;

    for (const QString& viewer : viewers) {
        launcherState().ViewerPath = viewer;
        launcher.execute();
    }
    launcher.settle();

    QCOMPARE(recorder.texts(), (QStringList{notFound, pathNotFound, notFound}));
    QVERIFY(launcher.awaitRecord().valid);
}

// The launcher returns at once while the viewer keeps running, in a session of its own,
// not as the launcher's child, with none of the launcher's other files open.
void TestLaunching::startedViewerRunsOnItsOwn()
{
    Launcher launcher;
    QVERIFY(launcher.open());
    // The viewer stays while the hold file exists, at the latest until the scratch space goes.
    const QString holdFile = launcher.settings.root() + "/hold";
    QVERIFY(test::writeFile(holdFile, "", false));
    test::ScopedEnvironment hold("PVD_RECORDING_HOLD", QFile::encodeName(holdFile));
    const auto releaseViewer = qScopeGuard([&] { QFile::remove(holdFile); });
    launcherState().ViewerPath = launcher.installViewer("bin", "DOLVU.EXE");
    launcherState().CurrentDataFile = "/data/a.lzh";
    // Open files that a careless start would hand on: neither is close-on-exec.
    const int file = ::open("/dev/null", O_RDONLY);
    int pipe[2];
    QVERIFY(file >= 0);
    QVERIFY(::pipe(pipe) == 0);
    QList<int> standard;
    for (int descriptor = 0; descriptor <= 2; ++descriptor) {
        if (::fcntl(descriptor, F_GETFD) >= 0)
            standard << descriptor;
    }
    test::MessageRecorder messages;

    launcher.execute();
    const test::ViewerRecord record = launcher.awaitRecord();
    ::close(file);
    ::close(pipe[0]);
    ::close(pipe[1]);

    QVERIFY(record.valid);
    QCOMPARE(record.descriptors, standard);
    QVERIFY(record.session != ::getsid(0));
    QVERIFY(record.parentPid != ::getpid());
    QCOMPARE(::kill(pid_t(record.pid), 0), 0); // still running after EXECUTE has returned
    const pid_t waited = ::waitpid(pid_t(record.pid), nullptr, WNOHANG);
    const int waitError = errno;
    QCOMPARE(waited, pid_t(-1));
    QCOMPARE(waitError, ECHILD); // not ours to wait for
    QVERIFY(messages.texts().isEmpty());
}

void TestLaunching::manyQuickStartsLeaveNoZombie()
{
    Launcher launcher;
    QVERIFY(launcher.open());
    test::ScopedEnvironment quiet("PVD_RECORDING_FILE", QByteArray()); // the viewer exits at once
    launcherState().ViewerPath = launcher.installViewer("bin", "DOLVU.EXE");
    launcherState().CurrentDataFile = "/data/a.lzh";
    test::MessageRecorder messages;

    for (int start = 0; start < 200; ++start)
        launcher.executeButton()->click();
    launcher.settle();

    QVERIFY(messages.texts().isEmpty());
    // Whatever state the viewers are in by now, none of them, and nothing else started on
    // their way, is a child of this process.
    QCOMPARE(test::childProcesses(), QStringList{});
}

void TestLaunching::readme_data()
{
    // clang-format off
    QTest::addColumn<QString>("editor"); // what answers to xdg-open on PATH
    QTest::addColumn<bool>("readmeHere"); // a pvd.txt in the current directory
    QTest::addColumn<bool>("started");
    QTest::newRow("no xdg-open on PATH shows nothing") << "none" << true << false;
    QTest::newRow("xdg-open without execute permission shows nothing") << "plain" << true << false;
    QTest::newRow("xdg-open gets pvd.txt in the current directory") << "recorder" << true << true;
    QTest::newRow("no pvd.txt anywhere: xdg-open gets the bare name") << "recorder" << false << true;
    // clang-format on
}

void TestLaunching::readme()
{
    QFETCH(QString, editor);
    QFETCH(bool, readmeHere);
    QFETCH(bool, started);
    Launcher launcher;
    QVERIFY(launcher.open());
    if (readmeHere)
        QVERIFY(test::writeFile(launcher.work() + "/pvd.txt", "readme\n", false));
    const QString bin = launcher.settings.root() + "/path";
    QVERIFY(QDir().mkpath(bin));
    if (editor == "recorder")
        QVERIFY(QFile::copy(test::recordingViewer(), bin + "/xdg-open"));
    if (editor == "plain")
        QVERIFY(test::writeFile(bin + "/xdg-open", "plain text\n", false));
    test::ScopedEnvironment path("PATH", QFile::encodeName(bin));
    test::MessageRecorder messages;

    QTest::keyClick(launcher.window.get(), Qt::Key_R, Qt::ControlModifier);
    launcher.settle();

    if (started) {
        const test::ViewerRecord record = launcher.awaitRecord();
        QVERIFY(record.valid);
        QCOMPARE(record.programName, QByteArray("xdg-open"));
        QCOMPARE(record.arguments, QList<QByteArray>{"pvd.txt"});
        QCOMPARE(record.folder, QFile::encodeName(launcher.work()));
    }
    QVERIFY(messages.texts().isEmpty());
    QCOMPARE(test::childProcesses(), QStringList{});
}

QTEST_MAIN(TestLaunching)
#include "test_launching.moc"
