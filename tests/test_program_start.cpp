// The program-start service on its own: the result number for each way a start ends,
// with real files and real processes, and with failures of the system injected where the
// machine cannot be made to fail on its own (no processes, no descriptors left).
#include "fault_injecting_system.h"
#include "test_support.h"
#include "viewer_record.h"

#include "launching/program_start.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <functional>
#include <memory>
#include <optional>

class TestProgramStart : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test runs init and cleanup around every row of a table, so each row gets a fresh scratch
    // folder and no record or marker is left from the one before.
    void init();
    void cleanup();
    void resultNumbers_data();
    void resultNumbers();
    void injectedFailures_data();
    void injectedFailures();
    void runToEndWaitsForTheProgramAlone_data();
    void runToEndWaitsForTheProgramAlone();
    void runToEndOfAMissingProgram();
    void runToEndWithoutDescriptorsLeavesNoneOpen_data();
    void runToEndWithoutDescriptorsLeavesNoneOpen();

private:
    // Names something in the scratch folder, which exists only between init and cleanup.
    QString path(const QString& name) const { return m_scratch->path() + "/" + name; }

    std::unique_ptr<QTemporaryDir> m_scratch;
    QString m_previousFolder;
};

void TestProgramStart::init()
{
    m_scratch = std::make_unique<QTemporaryDir>();
    m_previousFolder = QDir::currentPath();
    // The current directory holds what a hidden command would make, and the programs
    // that an empty PATH entry finds.
    QVERIFY(QDir().mkpath(path("work")));
    // Set before the tests run because started programs inherit it: the marker that a script would
    // make lands in "work", where resultNumbers looks for it.
    QVERIFY(QDir::setCurrent(path("work")));
    QVERIFY(QFile::copy(test::recordingViewer(), path("work/here-viewer")));
    QVERIFY(QDir().mkpath(path("bin")));
    // QFile::copy carries the permissions over, so the copy can be executed like its source.
    QVERIFY(QFile::copy(test::recordingViewer(), path("bin/viewer")));
    QVERIFY(test::writeFile(path("bin/plain"), "plain text\n", false));
    QVERIFY(QDir().mkpath(path("folder")));
    QVERIFY(test::writeFile(path("plain.txt"), "plain text\n", false));
    // Executable but without a "#!" line, so the system cannot run it by itself; a shell would,
    // and would leave the marker behind.
    QVERIFY(test::writeFile(path("script"), "touch marker\n", true));
    QVERIFY(test::writeFile(path("orphan-script"), "#!/nonexistent/sh\ntouch marker\n", true));
    // The link is the second name: "dangling" points to "nowhere", which is never made.
    QVERIFY(QFile::link(path("nowhere"), path("dangling")));
}

void TestProgramStart::cleanup()
{
    // The current directory lies inside the scratch folder, so it is left before that folder is
    // removed.
    QDir::setCurrent(m_previousFolder);
    m_scratch.reset();
}

void TestProgramStart::resultNumbers_data()
{
    // clang-format off
    QTest::addColumn<QString>("program"); // "@/x" stands for the scratch folder + "/x"
    QTest::addColumn<QString>("argument");
    QTest::addColumn<QString>("searchPath"); // PATH, "@" for the scratch folder; "" as it is, "-" unset
    QTest::addColumn<int>("result");

    const int started = launching::startSucceeded;
    QTest::newRow("program with a folder is started") << "@/bin/viewer" << "a b" << "" << started;
    QTest::newRow("bare name found on PATH is started") << "viewer" << "" << "/nonexistent:@/bin" << started;
    // Nothing follows the colon, and by the rules of PATH an empty entry means the current
    // directory, here "work" with its here-viewer.
    QTest::newRow("empty PATH entry is the current directory") << "here-viewer" << "" << "/nonexistent:" << started;
    QTest::newRow("relative path from the current directory") << "./here-viewer" << "x" << "" << started;

    QTest::newRow("empty program") << "" << "x" << "" << launching::startFileNotFound;
    QTest::newRow("missing file in an existing folder") << "@/folder/DOLVU.EXE" << "" << "" << launching::startFileNotFound;
    QTest::newRow("missing file at the top") << "/pvd-no-such-program" << "" << "" << launching::startFileNotFound;
    QTest::newRow("dangling link") << "@/dangling" << "" << "" << launching::startFileNotFound;
    QTest::newRow("a folder") << "@/folder" << "" << "" << launching::startFileNotFound;
    QTest::newRow("a folder written with a slash") << "@/folder/" << "" << "" << launching::startFileNotFound;
    QTest::newRow("the root folder") << "/" << "" << "" << launching::startFileNotFound;
    // The second folder exists but is empty, so the search runs through to its end without a
    // match.
    QTest::newRow("bare name on no PATH folder") << "viewer" << "" << "/nonexistent:@/folder" << launching::startFileNotFound;
    QTest::newRow("bare name with PATH unset") << "pvd-no-such-program" << "" << "-" << launching::startFileNotFound;

    // A folder missing on the way gives another number than a file missing in a folder that is
    // there, so the two cases must be told apart.
    QTest::newRow("missing folder") << "@/missing/DOLVU.EXE" << "" << "" << launching::startPathNotFound;
    QTest::newRow("missing folders") << "@/missing/deeper/DOLVU.EXE" << "" << "" << launching::startPathNotFound;
    QTest::newRow("a file where a folder should be") << "@/plain.txt/DOLVU.EXE" << "" << "" << launching::startPathNotFound;

    QTest::newRow("no execute permission") << "@/plain.txt" << "" << "" << launching::startAccessDenied;
    // The search does find bin/plain, and its missing permission has to be reported rather than
    // "not found".
    QTest::newRow("bare name found without execute permission") << "plain" << "" << "@/bin" << launching::startAccessDenied;
    // The C library's execvp hands such a file to /bin/sh; here the start has to fail instead, and
    // no marker may appear.
    QTest::newRow("text that is no program, not run by a shell") << "@/script" << "" << "" << launching::startBadFormat;
    // The system reports a missing interpreter with the same error as a missing file, ENOENT, so
    // the result must also depend on the script itself being there.
    QTest::newRow("script whose interpreter is missing") << "@/orphan-script" << "" << "" << launching::startBadFormat;
    // Arguments reach a program as C strings, which end at the first NUL: "a", NUL, "b" would
    // arrive as "a", so the start is refused instead.
    QTest::newRow("NUL in the argument") << "@/bin/viewer" << QString("a") + QChar(0) + "b" << "" << launching::startOtherFailure;
    QTest::newRow("NUL in the program") << "@/bin/viewer" + QString(QChar(0)) << "" << "" << launching::startOtherFailure;
    // clang-format on
}

void TestProgramStart::resultNumbers()
{
    QFETCH(QString, program);
    QFETCH(QString, argument);
    QFETCH(QString, searchPath);
    QFETCH(int, result);
    program.replace("@", m_scratch->path());
    // Holds a value only when the row changes PATH, and keeps it until the function ends, past the
    // start and its checks.
    std::optional<test::ScopedEnvironment> pathVariable;
    if (searchPath == "-")
        pathVariable.emplace("PATH", QByteArray());
    else if (!searchPath.isEmpty())
        pathVariable.emplace("PATH", QFile::encodeName(searchPath.replace("@", m_scratch->path())));
    // Tells the recording viewer where to write its record; the started program gets it through
    // the environment it inherits.
    const test::ScopedEnvironment recording("PVD_RECORDING_FILE", QFile::encodeName(path("record")));

    QCOMPARE(launching::startProgram(program, argument, launching::showRestored), result);

    // Result numbers up to highestStartFailure are failures and larger ones are starts, so this
    // one comparison picks the checks.
    if (result > launching::highestStartFailure) {
        // startProgram does not wait for the program's work, so the record may appear only some
        // time after it returns.
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(path("record")), test::eventWaitMs);
        const test::ViewerRecord record = test::readViewerRecord(path("record"));
        QVERIFY(record.valid);
        // The program sees its name as it was asked for: "viewer" found on PATH stays "viewer",
        // without the folder it was found in.
        QCOMPARE(record.programName, QFile::encodeName(program));
        // An empty argument means no argument at all, not an empty one, and "a b" stays a single
        // argument, not split at the space.
        QCOMPARE(record.arguments,
                 argument.isEmpty() ? QList<QByteArray>{} : QList<QByteArray>{QFile::encodeName(argument)});
    } else {
        QVERIFY(test::noRecordAppears(path("record"), m_scratch->path()));
    }
    QCOMPARE(QDir(path("work")).entryList({"marker*"}), QStringList{});
    // Holds after a successful start as well: the started program must not remain a child of this
    // process, so nobody here has to wait for it.
    QCOMPARE(test::childProcesses(), QStringList{});
}

using Operation = test::FaultInjectingSystem::Operation;
// Lets the enum be a table column; the alias above it also serves the tests further down.
Q_DECLARE_METATYPE(Operation)

void TestProgramStart::injectedFailures_data()
{
    // clang-format off
    QTest::addColumn<Operation>("operation");
    QTest::addColumn<int>("error"); // 0: nothing fails
    QTest::addColumn<QString>("program"); // "@/x" stands for the scratch folder + "/x"
    QTest::addColumn<QString>("searchPath"); // PATH, "@" for the scratch folder; "" as it is
    QTest::addColumn<int>("result");

    const QString viewer = "@/bin/viewer";
    // With an error of 0 no fault is set, so the operation named in this row has no effect; it
    // only fills the column.
    QTest::newRow("nothing fails: started") << Operation::Exec << 0 << viewer << "" << launching::startSucceeded;
    QTest::newRow("no more processes for the first fork") << Operation::Fork << EAGAIN << viewer << "" << launching::startOutOfMemory;
    QTest::newRow("no memory for the first fork") << Operation::Fork << ENOMEM << viewer << "" << launching::startOutOfMemory;
    QTest::newRow("no more processes in the new session") << Operation::InnerFork << EAGAIN << viewer << "" << launching::startOutOfMemory;
    QTest::newRow("no more descriptors of the process") << Operation::Pipe << EMFILE << viewer << "" << launching::startOutOfMemory;
    QTest::newRow("no more descriptors of the system") << Operation::Pipe << ENFILE << viewer << "" << launching::startOutOfMemory;
    QTest::newRow("exec out of memory") << Operation::Exec << ENOMEM << viewer << "" << launching::startOutOfMemory;
    QTest::newRow("exec refused by a security policy") << Operation::Exec << EPERM << viewer << "" << launching::startAccessDenied;
    QTest::newRow("exec refused by permission") << Operation::Exec << EACCES << viewer << "" << launching::startAccessDenied;
    // The path names a folder and the viewer is there, so ENOENT from exec can only concern what
    // the file needs to run. In a PATH search, further down, the same error means just that the
    // name is not in that folder.
    QTest::newRow("exec finds no loader for a file that is there") << Operation::Exec << ENOENT << viewer << "" << launching::startBadFormat;
    QTest::newRow("exec of a damaged shared library") << Operation::Exec << ELIBBAD << viewer << "" << launching::startBadFormat;
    QTest::newRow("exec of a loader that is a folder") << Operation::Exec << EISDIR << viewer << "" << launching::startBadFormat;
    QTest::newRow("exec of a file with two loaders") << Operation::Exec << EINVAL << viewer << "" << launching::startBadFormat;
    QTest::newRow("exec of a file being written") << Operation::Exec << ETXTBSY << viewer << "" << launching::startOtherFailure;
    QTest::newRow("exec with too long an argument") << Operation::Exec << E2BIG << viewer << "" << launching::startOtherFailure;
    // A refusal does not end the search, but it is remembered: when no folder gives a program,
    // "access denied" wins over "not found".
    QTest::newRow("search refused in every folder") << Operation::Exec << EACCES << "viewer" << "/nonexistent:@/bin" << launching::startAccessDenied;
    QTest::newRow("search finding nothing in any folder") << Operation::Exec << ENOENT << "viewer" << "/nonexistent:@/bin" << launching::startFileNotFound;
    // This error is not one to search on from: it is reported as it stands, although another
    // folder follows.
    QTest::newRow("search stopped by a file being written") << Operation::Exec << ETXTBSY << "viewer" << "@/bin:/nonexistent" << launching::startOtherFailure;
    // clang-format on
}

// A failure that the system reports at a step of the start gives its result number, and
// nothing runs and nothing is left behind: no child, no zombie.
void TestProgramStart::injectedFailures()
{
    QFETCH(Operation, operation);
    QFETCH(int, error);
    QFETCH(QString, program);
    QFETCH(QString, searchPath);
    QFETCH(int, result);
    program.replace("@", m_scratch->path());
    std::optional<test::ScopedEnvironment> pathVariable;
    if (!searchPath.isEmpty())
        pathVariable.emplace("PATH", QFile::encodeName(searchPath.replace("@", m_scratch->path())));
    const test::ScopedEnvironment recording("PVD_RECORDING_FILE", QFile::encodeName(path("record")));

    {
        // Lives in a block of its own, so the faults cover the start alone and the checks after it
        // run with the real system.
        test::FaultInjectingSystem system;
        if (error != 0)
            system.fail(operation, error);
        QCOMPARE(launching::startProgram(program, QStringLiteral("a b"), launching::showRestored), result);
    }

    if (result > launching::highestStartFailure) {
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(path("record")), test::eventWaitMs);
        const test::ViewerRecord record = test::readViewerRecord(path("record"));
        QVERIFY(record.valid);
        // The argument with a space has to arrive whole, as one entry.
        QCOMPARE(record.arguments, QList<QByteArray>{"a b"});
    } else {
        QVERIFY(test::noRecordAppears(path("record"), m_scratch->path()));
    }
    QCOMPARE(test::childProcesses(), QStringList{});
}

void TestProgramStart::runToEndWaitsForTheProgramAlone_data()
{
    QTest::addColumn<QString>("script"); // run by /bin/sh -c; "@" is the scratch folder
    QTest::addColumn<int>("result");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QByteArray>("output");
    QTest::addColumn<QByteArray>("errors");

    // Two numbers are kept apart: result tells whether the start worked, exitCode what the program
    // returned. An exit status of 3 is still a successful start.
    QTest::newRow("output, errors and the exit status")
        << "echo out; echo err >&2; exit 3" << int(launching::startSucceeded) << 3 << QByteArray("out\n")
        << QByteArray("err\n");
    // What it starts keeps both pipes open until the test lets it go: not waited for.
    QTest::newRow("a program it starts keeps its output open")
        << "echo before; (while [ -e '@/held' ]; do sleep 0.01; done; echo after) & exit 0"
        << int(launching::startSucceeded) << 0 << QByteArray("before\n") << QByteArray();
    // A program killed by a signal has no exit status, so -1 stands in its place; the start itself
    // succeeded.
    QTest::newRow("ended by a signal") << "kill -9 $$" << int(launching::startSucceeded) << -1 << QByteArray()
                                       << QByteArray();
}

// A program waited for is waited for until it ends, not until everything that holds its
// output does; what it wrote comes back.
void TestProgramStart::runToEndWaitsForTheProgramAlone()
{
    QFETCH(QString, script);
    QFETCH(int, result);
    QFETCH(int, exitCode);
    QFETCH(QByteArray, output);
    QFETCH(QByteArray, errors);
    // Must exist before the run, or the background loop would end at once and nothing would keep
    // the pipes open.
    QVERIFY(test::writeFile(path("held"), "", false));
    launching::ProgramLaunch launch;
    launch.program = "/bin/sh";
    launch.arguments = {"-c", QFile::encodeName(script.replace("@", m_scratch->path()))};

    // A runToEnd that read until the pipes close would never return in the "held" row, because the
    // file that lets the loop end is removed only after this call.
    const launching::ProgramRun run = launching::runToEnd(launch);
    QFile::remove(path("held"));

    QCOMPARE(run.result, result);
    QCOMPARE(run.exitCode, exitCode);
    // In the "held" row only "before" is expected: "after" is written once the file is gone, when
    // the run has already returned.
    QCOMPARE(run.output, output);
    QCOMPARE(run.errors, errors);
}

void TestProgramStart::runToEndOfAMissingProgram()
{
    launching::ProgramLaunch launch;
    launch.program = QFile::encodeName(path("none"));
    const launching::ProgramRun run = launching::runToEnd(launch);
    // A program that cannot be started is reported in result, with the same numbers that
    // startProgram gives, and the output stays empty.
    QCOMPARE(run.result, int(launching::startFileNotFound));
    QCOMPARE(run.output, QByteArray());
}

void TestProgramStart::runToEndWithoutDescriptorsLeavesNoneOpen_data()
{
    QTest::addColumn<int>("failing"); // which of the three pipes cannot be made: 1, 2 or 3
    QTest::newRow("the report pipe") << 1;
    QTest::newRow("the output pipe") << 2;
    QTest::newRow("the errors pipe") << 3;
}

// A pipe that cannot be made ends the start as out of memory, with the pipes made before it
// closed again.
void TestProgramStart::runToEndWithoutDescriptorsLeavesNoneOpen()
{
    QFETCH(int, failing);
    // Counts the entries of this process's descriptor folder. The listing's own descriptor and the
    // dot entries are in both counts, so only the difference matters. QDir::System is needed
    // because links to pipes and sockets name no ordinary file and would be left out.
    const auto openDescriptors = [] {
        return QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::AllEntries | QDir::System).size();
    };
    launching::ProgramLaunch launch;
    launch.program = "/bin/true";
    // Taken before the faults are set up and compared after they are gone, so descriptors that
    // were open all along cancel out.
    const qsizetype before = openDescriptors();
    launching::ProgramRun run;
    {
        test::FaultInjectingSystem system;
        // Each pipe's call makes the next one fail, until the failing one.
        std::function<void(int)> failFrom = [&](int pipe) {
            if (pipe == failing)
                system.fail(Operation::Pipe, EMFILE);
            else
                system.atStep(Operation::Pipe, [&, pipe] { failFrom(pipe + 1); });
        };
        system.atStep(Operation::Pipe, [&] { failFrom(1); });
        run = launching::runToEnd(launch);
    }
    QCOMPARE(run.result, int(launching::startOutOfMemory));
    // With failing at 3 the report and output pipes are already open, four descriptors in all; any
    // of them left open would make the count larger.
    QCOMPARE(openDescriptors(), before);
}

// Needs no display, unlike the window tests: a QCoreApplication is enough for files and processes.
QTEST_GUILESS_MAIN(TestProgramStart)
#include "test_program_start.moc"
