// Help > "TXTを読む" finds the readme pvd.txt in the current directory, and otherwise where
// it is installed among the desktop's data folders, so that the program started from the
// desktop menu (in the user's home) opens it too.
#include "test_support.h"
#include "viewer_record.h"

#include "main_window/main_window.h"
#include "program/application_setup.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QTest>

#include <memory>

class TestReadmeLocation : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void readmeIsFound_data();
    void readmeIsFound();
};

void TestReadmeLocation::initTestCase()
{
    setUpProgram(*qApp);
}

void TestReadmeLocation::readmeIsFound_data()
{
    // clang-format off
    QTest::addColumn<bool>("inCurrentFolder");
    QTest::addColumn<bool>("installed");
    QTest::addColumn<QString>("opened"); // "current", "installed" or "bare"
    QTest::newRow("in the current folder and installed: the current folder's") << true << true << "current";
    QTest::newRow("in the current folder only") << true << false << "current";
    QTest::newRow("installed only (started in the home folder)") << false << true << "installed";
    QTest::newRow("nowhere: the bare name, for the editor to report") << false << false << "bare";
    // clang-format on
}

void TestReadmeLocation::readmeIsFound()
{
    QFETCH(bool, inCurrentFolder);
    QFETCH(bool, installed);
    QFETCH(QString, opened);
    test::TemporarySettings settings;
    const QString root = settings.root();
    const QString home = root + "/home";
    const QString data = root + "/share";
    const QString bin = root + "/bin";
    for (const QString& folder : {home, data + "/pvd", bin})
        QVERIFY(QDir().mkpath(folder));
    if (inCurrentFolder)
        QVERIFY(test::writeFile(home + "/pvd.txt", "readme in the current folder\n", false));
    if (installed)
        QVERIFY(test::writeFile(data + "/pvd/pvd.txt", "installed readme\n", false));
    QVERIFY(QFile::copy(test::recordingViewer(), bin + "/xdg-open"));
    const QString record = root + "/record";
    const test::ScopedEnvironment recording("PVD_RECORDING_FILE", QFile::encodeName(record));
    const test::ScopedEnvironment path("PATH", QFile::encodeName(bin));
    // The desktop's data folders are the test's own alone: none that the machine has, where a
    // pvd.txt may be installed, is looked in.
    const test::ScopedEnvironment homeFolder("HOME", QFile::encodeName(home));
    const test::ScopedEnvironment dataHome("XDG_DATA_HOME", QFile::encodeName(root + "/no-data-home"));
    const test::ScopedEnvironment dataDirs("XDG_DATA_DIRS", QFile::encodeName(root + "/elsewhere:" + data));
    const QString previousFolder = QDir::currentPath();
    QVERIFY(QDir::setCurrent(home));
    const auto back = qScopeGuard([&] { QDir::setCurrent(previousFolder); });

    MainWindow window;
    QVERIFY(test::showActive(&window));
    const test::MessageRecorder messages;
    QTest::keyClick(&window, Qt::Key_R, Qt::ControlModifier);
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(record), test::eventWaitMs);
    const test::ViewerRecord started = test::readViewerRecord(record);
    QVERIFY(started.valid);
    QCOMPARE(started.programName, QByteArray("xdg-open"));
    const QByteArray expected = opened == "current"   ? QByteArray("pvd.txt")
                              : opened == "installed" ? QFile::encodeName(data + "/pvd/pvd.txt")
                                                      : QByteArray("pvd.txt");
    QCOMPARE(started.arguments, QList<QByteArray>{expected});
    QCOMPARE(started.folder, QFile::encodeName(home));
    QVERIFY(test::waitForWindowWork());
    QCOMPARE(messages.texts(), QStringList{});
}

QTEST_MAIN(TestReadmeLocation)
#include "test_readme_location.moc"
