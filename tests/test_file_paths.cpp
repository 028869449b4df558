// The path rule and the file questions the platform services share, on real files.
#include "platform/file_paths.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <sys/stat.h>

// Runs the path splitting and the file type questions as tables of rows, each data function
// feeding the test of the same name. The split rows are pure byte strings and touch no disk. The
// type rows name entries in a scratch folder that the test builds afresh for each row, so no row
// depends on another.
class TestFilePaths : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void parentFolderAndLastComponent_data();
    void parentFolderAndLastComponent();
    void fileType_data();
    void fileType();
};

void TestFilePaths::parentFolderAndLastComponent_data()
{
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<QByteArray>("parent");
    QTest::addColumn<QByteArray>("last");

    // clang-format off
    QTest::newRow("file in a folder") << QByteArray("/opt/dolvu/DOLVU.EXE") << QByteArray("/opt/dolvu") << QByteArray("DOLVU.EXE");
    QTest::newRow("slash at the end") << QByteArray("/opt/dolvu/DOLVU.EXE/") << QByteArray("/opt/dolvu") << QByteArray("DOLVU.EXE");
    // All slashes at the end go before the split: /opt/dolvu// becomes /opt/dolvu, then /opt and
    // dolvu.
    QTest::newRow("slashes at the end") << QByteArray("/opt/dolvu//") << QByteArray("/opt") << QByteArray("dolvu");
    QTest::newRow("file at the top") << QByteArray("/opt") << QByteArray("/") << QByteArray("opt");
    QTest::newRow("the root folder") << QByteArray("/") << QByteArray("/") << QByteArray("/");
    QTest::newRow("slashes only") << QByteArray("//") << QByteArray("/") << QByteArray("/");
    QTest::newRow("relative path") << QByteArray("work/PVD.INI") << QByteArray("work") << QByteArray("PVD.INI");
    QTest::newRow("bare name") << QByteArray("PVD.INI") << QByteArray(".") << QByteArray("PVD.INI");
    // Once the slash at the end is dropped no slash is left, so the parent is "." as for PVD.INI.
    QTest::newRow("bare name with a slash at the end") << QByteArray("work/") << QByteArray(".") << QByteArray("work");
    // clang-format on
}

void TestFilePaths::parentFolderAndLastComponent()
{
    QFETCH(QByteArray, path);
    QFETCH(QByteArray, parent);
    QFETCH(QByteArray, last);
    QCOMPARE(platform::parentFolder(path), parent);
    QCOMPARE(platform::lastComponent(path), last);
}

void TestFilePaths::fileType_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("itself"); // lstat: the link at the end, not what it leads to
    QTest::addColumn<uint>("type");   // 0: none, errno ENOENT
    QTest::addColumn<bool>("folder"); // what isFolder says

    // Values must have exactly the column's type, hence uint(...) here and 0u below.
    QTest::newRow("folder") << "folder" << false << uint(S_IFDIR) << true;
    QTest::newRow("regular file") << "file" << false << uint(S_IFREG) << false;
    QTest::newRow("link to a folder, followed") << "to-folder" << false << uint(S_IFDIR) << true;
    // The folder column stays true here: isFolder takes no LastLink and is expected to follow the
    // link.
    QTest::newRow("link to a folder, itself") << "to-folder" << true << uint(S_IFLNK) << true;
    QTest::newRow("dangling link, followed") << "dangling" << false << 0u << false;
    QTest::newRow("dangling link, itself") << "dangling" << true << uint(S_IFLNK) << false;
    QTest::newRow("missing") << "missing" << false << 0u << false;
    QTest::newRow("missing, itself") << "missing" << true << 0u << false;
}

void TestFilePaths::fileType()
{
    QFETCH(QString, name);
    QFETCH(bool, itself);
    QFETCH(uint, type);
    QFETCH(bool, folder);
    const QTemporaryDir scratch;
    QVERIFY(QDir(scratch.path()).mkdir("folder"));
    QFile file(scratch.filePath("file"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    QVERIFY(QFile::link(scratch.filePath("folder"), scratch.filePath("to-folder")));
    // A symbolic link can be made without its target, and "nowhere" is never created.
    QVERIFY(QFile::link(scratch.filePath("nowhere"), scratch.filePath("dangling")));

    const QByteArray path = QFile::encodeName(scratch.filePath(name));
    // Cleared so that an ENOENT left by an earlier call cannot satisfy the check below.
    errno = 0;
    QCOMPARE(uint(platform::fileType(path, itself ? platform::LastLink::Itself : platform::LastLink::Followed)), type);
    // errno is meaningful only after a failure, so rows expecting a type skip it.
    if (type == 0)
        QCOMPARE(errno, ENOENT);
    QCOMPARE(platform::isFolder(path), folder);
}

QTEST_GUILESS_MAIN(TestFilePaths)
#include "test_file_paths.moc"
