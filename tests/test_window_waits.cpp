// EXECUTE, SAVE and OK while what they need does not answer: a folder held as by a volume
// that stops answering, or the settings folder's lock held by another program. The window
// keeps going meanwhile (a heartbeat on its thread goes on beating), takes no input for a
// dialog that is busy, and, once released, each operation ends as it always does. A start
// stuck on the held folder holds no start of another viewer, and none that has not begun
// by the time PVD ends is made.
#include "fault_injecting_system.h"
#include "folder_tree.h"
#include "heartbeat.h"
#include "test_support.h"
#include "viewer_record.h"

#include "dialogs/registration_dialog.h"
#include "dialogs/settings_save.h"
#include "dialogs/viewer_location_dialog.h"
#include "folders/worker_threads.h"
#include "main_window/main_window.h"
#include "program/application_setup.h"
#include "settings/launcher_state.h"
#include "toolkit/drop_down_list.h"
#include "toolkit/file_list.h"
#include "toolkit/form.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <memory>
#include <optional>

namespace {

// How long a hold lasts. A window's thread that waited for the hold would stop taking events
// for all of it; one that goes on takes them all along, however busy the machine, so the
// longest pause between two beats of its heartbeat stays well under the hold.
constexpr int holdMs = 1500;
constexpr double longestPauseMs = holdMs / 2.0;

// The settings folder's lock, taken by another program (tests/settings_writer.cpp) until
// released.
class LockHeldElsewhere final
{
public:
    LockHeldElsewhere()
    {
        m_holder.start(QStringLiteral(SETTINGS_WRITER), {QStringLiteral("hold")});
        m_held = m_holder.waitForStarted() && m_holder.waitForReadyRead(test::eventWaitMs)
              && m_holder.readLine().trimmed() == "held";
    }
    ~LockHeldElsewhere() { release(); }
    Q_DISABLE_COPY_MOVE(LockHeldElsewhere)

    bool held() const { return m_held; }
    void release()
    {
        m_holder.closeWriteChannel();
        m_holder.waitForFinished();
    }

private:
    QProcess m_holder;
    bool m_held = false;
};

// In a scratch space: bin/viewer.sh, a viewer that writes its process number to a file of
// records/ named by its data file (whole: written beside, hidden, then renamed), and held/,
// empty; PATH looks in held/ first, then in bin/, so that starting the viewer by its bare
// name looks in held/ first.
struct ScriptViewer
{
    explicit ScriptViewer(const test::Scratch& scratch)
        : m_records(scratch.path("records")),
          m_path("PATH", QFile::encodeName(scratch.path("held") + ":" + scratch.path("bin") + ":/bin:/usr/bin"))
    {
        test::makeTree(scratch.root, {"bin/", "held/", "records/"});
        written = test::writeFile(
            scratch.path("bin/viewer.sh"),
            "#!/bin/sh\ncd '" + QFile::encodeName(m_records) + "' && echo $$ > \".$1\" && mv \".$1\" \"$1\"\n", true);
    }

    // The data files of the viewers started so far.
    QStringList started() const { return QDir(m_records).entryList(QDir::Files); }
    // The process number of the viewer started with `dataFile`.
    qint64 processOf(const QString& dataFile) const
    {
        QFile record(m_records + "/" + dataFile);
        return record.open(QIODevice::ReadOnly) ? record.readAll().trimmed().toLongLong() : 0;
    }

    bool written = false;

private:
    QString m_records;
    test::ScopedEnvironment m_path;
};

// EXECUTE with this viewer and data file.
void execute(const QWidget& window, const QString& viewer, const QString& dataFile)
{
    launcherState().ViewerPath = viewer;
    launcherState().CurrentDataFile = dataFile;
    QTest::mouseClick(window.findChild<QPushButton*>("Command1"), Qt::LeftButton);
}

} // namespace

class TestWindowWaits : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void windowGoesOnWhileAnOperationWaits_data();
    void windowGoesOnWhileAnOperationWaits();
    void startOfAnotherViewerGoesPastAStuckStart();
    void messagesKeepTheOrderOfThePresses();
    void startUpWhileTheSettingsFolderDoesNotAnswer();
    void dialogOfAStuckWriteSaysSoAndCloses();
    // Last: a row quits the application.
    void startsNotBegunAtTheEndAreNeverMade_data();
    void startsNotBegunAtTheEndAreNeverMade();
};

void TestWindowWaits::initTestCase()
{
    setUpProgram(*qApp);
}

void TestWindowWaits::windowGoesOnWhileAnOperationWaits_data()
{
    // clang-format off
    QTest::addColumn<QString>("operation"); // "execute", "save" or "ok"
    QTest::addColumn<QString>("hold");      // "viewer folder", "settings folder" or "lock"
    QTest::newRow("EXECUTE three times, the viewer's folder not answering") << "execute" << "viewer folder";
    QTest::newRow("SAVE behind another program's lock") << "save" << "lock";
    QTest::newRow("OK behind another program's lock") << "ok" << "lock";
    QTest::newRow("SAVE, the settings folder not answering") << "save" << "settings folder";
    QTest::newRow("OK, the settings folder not answering") << "ok" << "settings folder";
    // clang-format on
}

void TestWindowWaits::windowGoesOnWhileAnOperationWaits()
{
    QFETCH(QString, operation);
    QFETCH(QString, hold);
    test::FaultInjectingSystem system; // holds the folder that does not answer
    test::TemporarySettings settings;
    test::Scratch scratch;
    test::makeTree(scratch.root, {"work/", "work/VIEW.EXE", "work/SET1.LZH"});
    const test::CurrentDirectory current(scratch.path("work"));
    const QByteArray before = "[DOLVU]\nPATH=viewer.sh\n[SEC1]\nSECNAME=one\n";
    settings.write(before);
    // The viewer, looked for on PATH: first in the held folder, where it is not, then in bin.
    const ScriptViewer viewer(scratch);
    QVERIFY(viewer.written);
    LoadLauncherState(launcherState());

    std::unique_ptr<QWidget> window;
    QPushButton* press = nullptr;
    if (operation == "execute") {
        window = std::make_unique<MainWindow>();
        press = window->findChild<QPushButton*>("Command1");
    } else if (operation == "save") {
        window = std::make_unique<RegistrationDialog>();
        press = window->findChild<QPushButton*>("Command2");
    } else {
        window = std::make_unique<ViewerLocationDialog>();
        press = window->findChild<QPushButton*>("Command1");
    }
    QVERIFY(test::showActive(window.get()));
    if (operation != "execute")
        test::waitListsFilled(window.get());
    if (operation == "save") {
        test::pickItem(window->findChild<toolkit::DropDownList*>("Combo1"), 0);
        QTest::keyClicks(window->findChild<QLineEdit*>("Text1"), "X");
        QCOMPARE(launcherState().SectionNames[1], QStringLiteral("oneX"));
    }
    if (operation == "ok")
        test::clickRow(window->findChild<toolkit::FileList*>("File1"), "VIEW.EXE");
    if (operation == "execute")
        launcherState().CurrentDataFile = "a";
    const test::MessageRecorder messages;

    std::optional<LockHeldElsewhere> lock;
    std::optional<test::FolderThatDoesNotAnswer> folder;
    if (hold == "lock") {
        lock.emplace();
        QVERIFY(lock->held());
    } else {
        folder.emplace(hold == "viewer folder" ? scratch.path("held") : settings.folder());
    }
    const Heartbeat heartbeat;

    QTest::mouseClick(press, Qt::LeftButton);
    const QWidget* focused = QApplication::focusWidget();
    if (operation == "execute") {
        // Two more presses for other data files while the first start waits.
        launcherState().CurrentDataFile = "b";
        QTest::mouseClick(press, Qt::LeftButton);
        launcherState().CurrentDataFile = "c";
        QTest::mouseClick(press, Qt::LeftButton);
    } else {
        QVERIFY(qobject_cast<toolkit::Dialog*>(window.get())->isBusy());
        QCOMPARE(window->cursor().shape(), Qt::WaitCursor);
        // Input meanwhile is not taken (CANCEL clicked as a user clicks, through the window);
        // the title bar's Close waits for the write.
        if (QLineEdit* text = window->findChild<QLineEdit*>("Text1"))
            QTest::keyClicks(text, "Y");
        const QWidget* cancel = window->findChild<QPushButton*>(operation == "save" ? "Command1" : "Command2");
        QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {},
                          cancel->mapTo(window.get(), cancel->rect().center()));
        window->close();
    }
    QTest::qWait(holdMs);
    QVERIFY2(heartbeat.longestGapMs() < longestPauseMs,
             qPrintable(QStringLiteral("the window took no event for %1 ms").arg(heartbeat.longestGapMs())));
    QVERIFY(!test::waitForWindowWork(0)); // still waiting, as the hold still is
    QVERIFY(window->isVisible());
    QCOMPARE(QApplication::focusWidget(), focused);
    QCOMPARE(viewer.started(), QStringList{});
    QCOMPARE(settings.read(), before);

    if (lock)
        lock->release();
    else
        folder->release();
    QVERIFY(test::waitForWindowWork());
    QCOMPARE(messages.texts(), QStringList{});
    if (operation == "execute") {
        // One viewer per press, started in the order of the presses, the window as it was.
        QTRY_COMPARE(viewer.started(), (QStringList{"a", "b", "c"}));
        QVERIFY(viewer.processOf("a") < viewer.processOf("b"));
        QVERIFY(viewer.processOf("b") < viewer.processOf("c"));
        QCOMPARE(window->findChild<QLabel*>("Label4")->text(), QString());
        QCOMPARE(QApplication::focusWidget(), focused);
    } else {
        // The write as it always is, then the Close asked for meanwhile.
        const QByteArray written = settings.read();
        if (operation == "save") {
            QVERIFY(written.contains("SECNAME=oneX\n"));
            QCOMPARE(window->findChild<QLineEdit*>("Text1")->text(), QStringLiteral("oneX"));
            QCOMPARE(window->findChild<toolkit::DropDownList*>("Combo1")->listIndex(), -1);
        } else {
            QVERIFY(written.contains("PATH=" + QFile::encodeName(scratch.path("work/VIEW.EXE")) + "\n"));
            QCOMPARE(qobject_cast<QDialog*>(window.get())->result(), int(QDialog::Accepted));
            QCOMPARE(launcherState().ViewerPath, scratch.path("work/VIEW.EXE"));
        }
        QVERIFY(!window->isVisible());
        QCOMPARE(window->cursor().shape(), Qt::ArrowCursor);
    }
}

// EXECUTE of the viewer by its bare name waits on the held folder; EXECUTE of the same
// viewer by its full path right after starts it at once, while the first is still held.
void TestWindowWaits::startOfAnotherViewerGoesPastAStuckStart()
{
    test::FaultInjectingSystem system;
    test::TemporarySettings settings;
    test::Scratch scratch;
    const ScriptViewer viewer(scratch);
    QVERIFY(viewer.written);
    MainWindow window;
    QVERIFY(test::showActive(&window));
    const test::MessageRecorder messages;
    test::FolderThatDoesNotAnswer held(scratch.path("held"));

    execute(window, "viewer.sh", "stuck");
    execute(window, scratch.path("bin/viewer.sh"), "healthy");
    QTRY_COMPARE_WITH_TIMEOUT(viewer.started(), QStringList{"healthy"}, test::eventWaitMs);
    QVERIFY(!test::waitForWindowWork(0)); // the first start's result still out

    held.release();
    QVERIFY(test::waitForWindowWork());
    QTRY_COMPARE(viewer.started(), (QStringList{"healthy", "stuck"}));
    QCOMPARE(messages.texts(), QStringList{});
}

// A failed start that answers at once, pressed after one held on the folder: its message
// waits for the held one's, which comes first once the folder answers.
void TestWindowWaits::messagesKeepTheOrderOfThePresses()
{
    test::FaultInjectingSystem system;
    test::TemporarySettings settings;
    test::Scratch scratch;
    const ScriptViewer viewer(scratch);
    QVERIFY(viewer.written);
    MainWindow window;
    QVERIFY(test::showActive(&window));
    const test::MessageRecorder messages;
    test::FolderThatDoesNotAnswer held(scratch.path("held"));

    execute(window, "absent.sh", "first"); // in no folder of PATH, held/ asked first
    execute(window, scratch.path("missing/DOLVU.EXE"), "second");
    // The second start has answered once the held one is the only start left on a disk thread.
    QTRY_COMPARE_WITH_TIMEOUT(folders::diskThreads(), 1, test::eventWaitMs);
    QCOMPARE(messages.texts(), QStringList{});

    held.release();
    QVERIFY(test::waitForWindowWork());
    QCOMPARE(messages.texts(), (QStringList{"DOLVU.EXEがみつかりません。 正しく設定してください。",
                                            "DOLVU.EXEのパスが正しく設定されていません。"}));
}

// Start-up while the settings folder does not answer: the window paints and goes on, its lists
// empty and its cursor busy, and a key typed meanwhile waits; once the folder answers, the
// catalogue fills and the key takes effect.
void TestWindowWaits::startUpWhileTheSettingsFolderDoesNotAnswer()
{
    test::FaultInjectingSystem system;
    test::TemporarySettings settings;
    settings.write("[DOLVU]\nPATH=viewer.sh\n[SEC1]\nSECNAME=one\n1a=first\n1b=/data/first.lzh\n");
    launcherState() = LauncherState();
    std::optional<test::FolderThatDoesNotAnswer> folder(std::in_place, settings.folder());
    const Heartbeat heartbeat;

    MainWindow window;
    window.show();
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    auto* sections = window.findChild<toolkit::DropDownList*>("Combo1");
    QTest::keyClick(sections, Qt::Key_Down);
    QTest::qWait(holdMs);
    QVERIFY2(heartbeat.longestGapMs() < longestPauseMs,
             qPrintable(QStringLiteral("the window took no event for %1 ms").arg(heartbeat.longestGapMs())));
    QVERIFY(window.property("loading").toBool());
    QCOMPARE(sections->count(), 0);
    QCOMPARE(window.cursor().shape(), Qt::BusyCursor);
    QCOMPARE(launcherState().ViewerPath, QString());

    folder->release();
    QTRY_VERIFY(!window.property("loading").toBool());
    QTRY_COMPARE(sections->listIndex(), 0); // the key typed meanwhile
    QCOMPARE(sections->itemText(0), QStringLiteral("1:one"));
    QCOMPARE(window.findChild<QLabel*>("Label4")->text(), QStringLiteral("/data/first.lzh"));
    QCOMPARE(launcherState().ViewerPath, QStringLiteral("viewer.sh"));
    QCOMPARE(window.cursor().shape(), Qt::ArrowCursor);
}

// SAVE while the settings folder does not answer, past the lock's bound: the dialog says the
// write is stuck and closes at the title bar's Close; the write, once the folder answers,
// completes whole.
void TestWindowWaits::dialogOfAStuckWriteSaysSoAndCloses()
{
    test::FaultInjectingSystem system;
    test::TemporarySettings settings;
    const QByteArray before = "[SEC1]\nSECNAME=one\n";
    settings.write(before);
    LoadLauncherState(launcherState());
    RegistrationDialog dialog;
    QVERIFY(test::showActive(&dialog));
    test::waitListsFilled(&dialog);
    test::pickItem(dialog.findChild<toolkit::DropDownList*>("Combo1"), 0);
    QTest::keyClicks(dialog.findChild<QLineEdit*>("Text1"), "X");
    std::optional<test::FolderThatDoesNotAnswer> folder(std::in_place, settings.folder());

    const test::MessageRecorder messages;
    QTest::mouseClick(dialog.findChild<QPushButton*>("Command2"), Qt::LeftButton);
    QVERIFY(dialog.isBusy());
    dialog.close(); // put off while the write is not known to be stuck
    QVERIFY(dialog.isVisible());
    QTRY_COMPARE_WITH_TIMEOUT(messages.texts(), QStringList{stuckWriteMessage()}, 20000);
    QTRY_VERIFY(!dialog.isVisible()); // the Close asked for before
    QCOMPARE(settings.read(), before);

    folder->release();
    QTRY_VERIFY(settings.read().contains("SECNAME=oneX\n"));
    QVERIFY(test::waitForWindowWork());
    QCOMPARE(messages.texts(), QStringList{stuckWriteMessage()});
}

void TestWindowWaits::startsNotBegunAtTheEndAreNeverMade_data()
{
    QTest::addColumn<bool>("quit"); // END pressed and the application's loop quit, else the window destroyed
    QTest::newRow("the window goes") << false;
    QTest::newRow("END quits the application") << true;
}

// PVD ends while a start waits on the held folder and two more of the same viewer wait behind
// it: once the folder answers, those two never start a viewer. The one under way goes on here;
// in PVD the process's end cuts it off.
void TestWindowWaits::startsNotBegunAtTheEndAreNeverMade()
{
    QFETCH(bool, quit);
    test::FaultInjectingSystem system;
    test::TemporarySettings settings;
    test::Scratch scratch;
    const ScriptViewer viewer(scratch);
    QVERIFY(viewer.written);
    auto window = std::make_unique<MainWindow>();
    QVERIFY(test::showActive(window.get()));
    test::FolderThatDoesNotAnswer held(scratch.path("held"));
    for (const char* dataFile : {"a", "b", "c"})
        execute(*window, "viewer.sh", dataFile);
    QTRY_COMPARE_WITH_TIMEOUT(system.heldCalls(), 1, test::eventWaitMs); // the first start, under way

    if (quit) {
        QTimer::singleShot(0, window.get(),
                           [&] { QTest::mouseClick(window->findChild<QPushButton*>("Command2"), Qt::LeftButton); });
        QApplication::exec();
    } else {
        window.reset();
    }
    held.release();
    QTRY_COMPARE_WITH_TIMEOUT(folders::diskThreads(), 0, test::eventWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(viewer.started().contains("a"), test::eventWaitMs);
    QVERIFY(test::noRecordAppears(scratch.path("records/b"), scratch.root));
    QCOMPARE(viewer.started(), QStringList{"a"});
}

QTEST_MAIN(TestWindowWaits)
#include "test_window_waits.moc"
