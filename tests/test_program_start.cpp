// The program-start service on its own: the result number for each way a start ends,
// with real files and real processes.
#include "test_support.h"
#include "viewer_record.h"

#include "platform/program_start.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <optional>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

class TestProgramStart : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void resultNumbers_data();
    void resultNumbers();
    void noMoreProcessesIsOutOfMemory();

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
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(path("record")), 10000);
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

// With no process left to start, the start reports 0, as when memory runs out. The
// process limit does not bind root, so the start runs in a child that gives up root first.
void TestProgramStart::noMoreProcessesIsOutOfMemory()
{
    const pid_t child = ::fork();
    if (child == 0) {
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0))
            ::_exit(100);
        rlimit limit;
        ::getrlimit(RLIMIT_NPROC, &limit);
        limit.rlim_cur = 0;
        if (::setrlimit(RLIMIT_NPROC, &limit) != 0)
            ::_exit(101);
        ::_exit(platform::startProgram(QStringLiteral("/bin/true"), QString(), platform::showRestored));
    }
    QVERIFY(child > 0);
    int status = 0;
    QCOMPARE(::waitpid(child, &status, 0), child);
    QVERIFY(WIFEXITED(status));
    if (WEXITSTATUS(status) == platform::startSucceeded)
        QSKIP("this user may start processes beyond the process limit");
    QCOMPARE(WEXITSTATUS(status), platform::startOutOfMemory);
}

QTEST_GUILESS_MAIN(TestProgramStart)
#include "test_program_start.moc"
