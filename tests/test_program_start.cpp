// The program-start service on its own: the result number for each way a start ends,
// with real files and real processes, and with failures of the system injected where the
// machine cannot be made to fail on its own (no processes, no descriptors left).
#include "fault_injecting_system.h"
#include "test_support.h"
#include "viewer_record.h"

#include "platform/program_start.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <memory>
#include <optional>

class TestProgramStart : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void resultNumbers_data();
    void resultNumbers();
    void injectedFailures_data();
    void injectedFailures();

private:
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
    QVERIFY(QDir::setCurrent(path("work")));
    QVERIFY(QFile::copy(test::recordingViewer(), path("work/here-viewer")));
    QVERIFY(QDir().mkpath(path("bin")));
    QVERIFY(QFile::copy(test::recordingViewer(), path("bin/viewer")));
    QVERIFY(test::writeFile(path("bin/plain"), "plain text\n", false));
    QVERIFY(QDir().mkpath(path("folder")));
    QVERIFY(test::writeFile(path("plain.txt"), "plain text\n", false));
    QVERIFY(test::writeFile(path("script"), "touch marker\n", true));
    QVERIFY(test::writeFile(path("orphan-script"), "#!/nonexistent/sh\ntouch marker\n", true));
    QVERIFY(QFile::link(path("nowhere"), path("dangling")));
}

void TestProgramStart::cleanup()
{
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

    const int started = platform::startSucceeded;
    QTest::newRow("program with a folder is started") << "@/bin/viewer" << "a b" << "" << started;
    QTest::newRow("bare name found on PATH is started") << "viewer" << "" << "/nonexistent:@/bin" << started;
    QTest::newRow("empty PATH entry is the current directory") << "here-viewer" << "" << "/nonexistent:" << started;
    QTest::newRow("relative path from the current directory") << "./here-viewer" << "x" << "" << started;

    QTest::newRow("empty program") << "" << "x" << "" << platform::startFileNotFound;
    QTest::newRow("missing file in an existing folder") << "@/folder/DOLVU.EXE" << "" << "" << platform::startFileNotFound;
    QTest::newRow("missing file at the top") << "/pvd-no-such-program" << "" << "" << platform::startFileNotFound;
    QTest::newRow("dangling link") << "@/dangling" << "" << "" << platform::startFileNotFound;
    QTest::newRow("a folder") << "@/folder" << "" << "" << platform::startFileNotFound;
    QTest::newRow("a folder written with a slash") << "@/folder/" << "" << "" << platform::startFileNotFound;
    QTest::newRow("the root folder") << "/" << "" << "" << platform::startFileNotFound;
    QTest::newRow("bare name on no PATH folder") << "viewer" << "" << "/nonexistent:@/folder" << platform::startFileNotFound;
    QTest::newRow("bare name with PATH unset") << "pvd-no-such-program" << "" << "-" << platform::startFileNotFound;

    QTest::newRow("missing folder") << "@/missing/DOLVU.EXE" << "" << "" << platform::startPathNotFound;
    QTest::newRow("missing folders") << "@/missing/deeper/DOLVU.EXE" << "" << "" << platform::startPathNotFound;
    QTest::newRow("a file where a folder should be") << "@/plain.txt/DOLVU.EXE" << "" << "" << platform::startPathNotFound;

    QTest::newRow("no execute permission") << "@/plain.txt" << "" << "" << platform::startAccessDenied;
    QTest::newRow("bare name found without execute permission") << "plain" << "" << "@/bin" << platform::startAccessDenied;
    QTest::newRow("text that is no program, not run by a shell") << "@/script" << "" << "" << platform::startBadFormat;
    QTest::newRow("script whose interpreter is missing") << "@/orphan-script" << "" << "" << platform::startBadFormat;
    QTest::newRow("NUL in the argument") << "@/bin/viewer" << QString("a") + QChar(0) + "b" << "" << platform::startOtherFailure;
    QTest::newRow("NUL in the program") << "@/bin/viewer" + QString(QChar(0)) << "" << "" << platform::startOtherFailure;
    // clang-format on
}

void TestProgramStart::resultNumbers()
{
    QFETCH(QString, program);
    QFETCH(QString, argument);
    QFETCH(QString, searchPath);
    QFETCH(int, result);
    program.replace("@", m_scratch->path());
    std::optional<test::ScopedEnvironment> pathVariable;
    if (searchPath == "-")
        pathVariable.emplace("PATH", QByteArray());
    else if (!searchPath.isEmpty())
        pathVariable.emplace("PATH", QFile::encodeName(searchPath.replace("@", m_scratch->path())));
    const test::ScopedEnvironment recording("PVD_RECORDING_FILE", QFile::encodeName(path("record")));

    QCOMPARE(platform::startProgram(program, argument, platform::showRestored), result);

    if (result > platform::highestStartFailure) {
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(path("record")), test::eventWaitMs);
        const test::ViewerRecord record = test::readViewerRecord(path("record"));
        QVERIFY(record.valid);
        QCOMPARE(record.programName, QFile::encodeName(program));
        QCOMPARE(record.arguments,
                 argument.isEmpty() ? QList<QByteArray>{} : QList<QByteArray>{QFile::encodeName(argument)});
    } else {
        QVERIFY(test::noRecordAppears(path("record"), m_scratch->path()));
    }
    QCOMPARE(QDir(path("work")).entryList({"marker*"}), QStringList{});
    QCOMPARE(test::childProcesses(), QStringList{});
}

using Operation = test::FaultInjectingSystem::Operation;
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
    QTest::newRow("nothing fails: started") << Operation::Exec << 0 << viewer << "" << platform::startSucceeded;
    QTest::newRow("no more processes for the first fork") << Operation::Fork << EAGAIN << viewer << "" << platform::startOutOfMemory;
    QTest::newRow("no memory for the first fork") << Operation::Fork << ENOMEM << viewer << "" << platform::startOutOfMemory;
    QTest::newRow("no more processes in the new session") << Operation::InnerFork << EAGAIN << viewer << "" << platform::startOutOfMemory;
    QTest::newRow("no more descriptors of the process") << Operation::Pipe << EMFILE << viewer << "" << platform::startOutOfMemory;
    QTest::newRow("no more descriptors of the system") << Operation::Pipe << ENFILE << viewer << "" << platform::startOutOfMemory;
    QTest::newRow("exec out of memory") << Operation::Exec << ENOMEM << viewer << "" << platform::startOutOfMemory;
    QTest::newRow("exec refused by a security policy") << Operation::Exec << EPERM << viewer << "" << platform::startAccessDenied;
    QTest::newRow("exec refused by permission") << Operation::Exec << EACCES << viewer << "" << platform::startAccessDenied;
    QTest::newRow("exec finds no loader for a file that is there") << Operation::Exec << ENOENT << viewer << "" << platform::startBadFormat;
    QTest::newRow("exec of a damaged shared library") << Operation::Exec << ELIBBAD << viewer << "" << platform::startBadFormat;
    QTest::newRow("exec of a loader that is a folder") << Operation::Exec << EISDIR << viewer << "" << platform::startBadFormat;
    QTest::newRow("exec of a file with two loaders") << Operation::Exec << EINVAL << viewer << "" << platform::startBadFormat;
    QTest::newRow("exec of a file being written") << Operation::Exec << ETXTBSY << viewer << "" << platform::startOtherFailure;
    QTest::newRow("exec with too long an argument") << Operation::Exec << E2BIG << viewer << "" << platform::startOtherFailure;
    QTest::newRow("search refused in every folder") << Operation::Exec << EACCES << "viewer" << "/nonexistent:@/bin" << platform::startAccessDenied;
    QTest::newRow("search finding nothing in any folder") << Operation::Exec << ENOENT << "viewer" << "/nonexistent:@/bin" << platform::startFileNotFound;
    QTest::newRow("search stopped by a file being written") << Operation::Exec << ETXTBSY << "viewer" << "@/bin:/nonexistent" << platform::startOtherFailure;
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
        test::FaultInjectingSystem system;
        if (error != 0)
            system.fail(operation, error);
        QCOMPARE(platform::startProgram(program, QStringLiteral("a b"), platform::showRestored), result);
    }

    if (result > platform::highestStartFailure) {
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(path("record")), test::eventWaitMs);
        const test::ViewerRecord record = test::readViewerRecord(path("record"));
        QVERIFY(record.valid);
        QCOMPARE(record.arguments, QList<QByteArray>{"a b"});
    } else {
        QVERIFY(test::noRecordAppears(path("record"), m_scratch->path()));
    }
    QCOMPARE(test::childProcesses(), QStringList{});
}

QTEST_GUILESS_MAIN(TestProgramStart)
#include "test_program_start.moc"
