// Ending PVD while what it waits for does not answer: a program start on a folder held as by a
// volume that stops answering, or a settings write stuck at one of its steps. Each ending runs
// in a process of its own, this program started again as a child: the child is gone as soon
// as it ends, no viewer starts, and the settings file is the old one or the new one, whole.
#include "fault_injecting_system.h"
#include "folder_tree.h"
#include "test_support.h"
#include "viewer_record.h"

#include "main_window/main_window.h"
#include "program/application_setup.h"
#include "settings/launcher_state.h"
#include "settings/settings.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QPushButton>
#include <QSemaphore>
#include <QTest>
#include <QTimer>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

using Operation = test::FaultInjectingSystem::Operation;

namespace {

const QByteArray oldCatalogue = "[SEC1]\nSECNAME=old\n";
const QByteArray newCatalogue = "[SEC1]\nSECNAME=new\n";

// How long a child may take to end: far less than the hold it ends under.
constexpr int childEndsWithinMs = 30000;

// The child's steps of a write at which it is stuck, by name.
QList<Operation> stepsNamed(const QByteArray& step)
{
    if (step == "create")
        return {Operation::Create};
    if (step == "write")
        return {Operation::Write};
    if (step == "file sync")
        return {Operation::FileSync};
    if (step == "naming")
        return {Operation::Link, Operation::Rename};
    return {Operation::FolderSync};
}

// The child for a start: three presses of EXECUTE while the first start waits on the held
// folder, then END or the window's close.
int startChild(QApplication& application, const QByteArray& held, const QByteArray& ending)
{
    test::FaultInjectingSystem system;
    system.holdFolder(held, {}, std::chrono::minutes(5));
    MainWindow window;
    window.show();
    QTimer::singleShot(0, &window, [&] {
        if (!QTest::qWaitFor([&] { return !window.property("loading").toBool(); }, 10000))
            std::_Exit(3);
        auto* execute = window.findChild<QPushButton*>("Command1");
        for (const char* dataFile : {"a", "b", "c"}) {
            launcherState().CurrentDataFile = QString::fromLatin1(dataFile);
            QTest::mouseClick(execute, Qt::LeftButton);
        }
        if (!QTest::qWaitFor([&] { return system.heldCalls() > 0; }, 10000))
            std::_Exit(4);
        if (ending == "END")
            QTest::mouseClick(window.findChild<QPushButton*>("Command2"), Qt::LeftButton);
        else
            window.close();
    });
    const int exitCode = application.exec();
    window.hide();
    endProcess(exitCode);
}

// The child for a write: one write of the settings file, stuck at `step`, then the end.
int writeChild(const QByteArray& step)
{
    test::FaultInjectingSystem system;
    QSemaphore reached;
    for (const Operation operation : stepsNamed(step))
        system.atStep(operation, [&reached] {
            reached.release();
            for (;;)
                ::pause();
        });
    QObject results;
    settingsWriteWorker().run(
        &results,
        [] {
            return writeSettingsUnreported({platform::ProfileValue{"SEC1", "SECNAME", "new"}}, CatalogueFileName());
        },
        [](const platform::WriteStatus&) {});
    if (!reached.tryAcquire(1, 10000))
        return 4;
    endProcess(0);
}

// Runs this program again as a child with `arguments`; true once it has ended by itself with
// exit code 0.
bool childEnds(const QStringList& arguments)
{
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedChannels);
    // The child's settings are the test's: a test program makes a home of its own as it starts.
    child.start(QCoreApplication::applicationFilePath(),
                QStringList{"--child", QFile::decodeName(qgetenv("XDG_CONFIG_HOME"))} + arguments);
    if (!child.waitForFinished(childEndsWithinMs)) {
        qWarning("The child did not end");
        return false;
    }
    if (child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0) {
        qWarning("The child ended with %d", child.exitCode());
        return false;
    }
    return true;
}

} // namespace

class TestEnding : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void endingWithAStartStuck_data();
    void endingWithAStartStuck();
    void endingWithAWriteStuck_data();
    void endingWithAWriteStuck();
};

void TestEnding::endingWithAStartStuck_data()
{
    QTest::addColumn<QString>("ending");
    QTest::newRow("END") << "END";
    QTest::newRow("the window's close") << "close";
}

// The process is gone while the start waits, and neither it nor the two pressed after it
// ever starts a viewer.
void TestEnding::endingWithAStartStuck()
{
    QFETCH(QString, ending);
    test::TemporarySettings settings;
    settings.write("[DOLVU]\nPATH=viewer.sh\n");
    test::Scratch scratch;
    test::makeTree(scratch.root, {"held/", "bin/", "records/"});
    QVERIFY(test::writeFile(scratch.path("bin/viewer.sh"),
                            "#!/bin/sh\necho $$ > '" + QFile::encodeName(scratch.path("records")) + "'/\"$1\"\n",
                            true));
    const test::ScopedEnvironment path(
        "PATH", QFile::encodeName(scratch.path("held") + ":" + scratch.path("bin") + ":/bin:/usr/bin"));
    QVERIFY(childEnds({"start", scratch.path("held"), ending}));
    QCOMPARE(QDir(scratch.path("records")).entryList(QDir::Files), QStringList{});
}

void TestEnding::endingWithAWriteStuck_data()
{
    QTest::addColumn<QString>("step");
    QTest::addColumn<QByteArray>("left");
    QTest::newRow("creating the new file") << "create" << oldCatalogue;
    QTest::newRow("writing it") << "write" << oldCatalogue;
    QTest::newRow("syncing it") << "file sync" << oldCatalogue;
    QTest::newRow("giving it the file's name") << "naming" << oldCatalogue;
    QTest::newRow("syncing the folder") << "folder sync" << newCatalogue;
}

// The process is gone while the write is stuck; the file is the old one or the new one,
// whole, with nothing left beside it.
void TestEnding::endingWithAWriteStuck()
{
    QFETCH(QString, step);
    QFETCH(QByteArray, left);
    test::TemporarySettings settings;
    settings.write(oldCatalogue);
    QVERIFY(childEnds({"write", step}));
    QCOMPARE(settings.read(), left);
    QStringList names = QDir(settings.folder()).entryList(QDir::Files | QDir::Hidden | QDir::System);
    names.removeAll(QStringLiteral(".pvd.lock"));
    QCOMPARE(names, QStringList{"PVD.INI"});
}

int main(int argc, char* argv[])
{
    if (argc >= 4 && std::strcmp(argv[1], "--child") == 0) {
        qputenv("XDG_CONFIG_HOME", argv[2]);
        QApplication application(argc, argv);
        setUpProgram(application);
        if (std::strcmp(argv[3], "start") == 0 && argc == 6)
            return startChild(application, argv[4], argv[5]);
        if (std::strcmp(argv[3], "write") == 0 && argc == 5)
            return writeChild(argv[4]);
        return 2;
    }
    QApplication application(argc, argv);
    setUpProgram(application);
    TestEnding test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "test_ending.moc"
