// The main window, Form1, driven as a user drives it: real widgets, real settings files.
#include "test_support.h"

#include "main_window/main_window.h"
#include "program/application_setup.h"
#include "settings/launcher_state.h"
#include "toolkit/drop_down_list.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMenuBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <memory>

namespace {

// A shown main window over a settings file of the test's own.
struct Fixture
{
    explicit Fixture(const QByteArray& settingsFile = test::fixtureCatalogue())
    {
        // The file has to be in place before the window exists, since the window's load reads it;
        // written later, the lists would show bare labels.
        settings.write(settingsFile);
        window = std::make_unique<MainWindow>();
        QVERIFY(test::showActive(window.get()));
    }

    // Finds a control by its object name and its type together. Qt gives a null pointer when
    // either does not match, and the tests use the result unchecked, so a control that is renamed
    // here must be renamed in the tests too.
    template <typename T>
    T* child(const char* name) const
    {
        return window->findChild<T*>(QLatin1String(name));
    }
    toolkit::DropDownList* sections() const { return child<toolkit::DropDownList>("Combo1"); }
    toolkit::DropDownList* entries() const { return child<toolkit::DropDownList>("Combo2"); }
    QLabel* pathDisplay() const { return child<QLabel>("Label4"); }

    // Declared before the window, so it is destroyed after it: members go in reverse order, and
    // the settings file outlives the window that reads it.
    test::TemporarySettings settings;
    std::unique_ptr<MainWindow> window;
};

// Builds the rows a list should show, numbered from 1 while list indexes start at 0. For a count
// of 2 and the text "name %1" the result is "1:name 1", "2:name 2"; an empty text leaves "1:" and
// "2:".
QStringList expectedLabels(int count, const std::function<QString(int)>& text)
{
    QStringList labels;
    for (int number = 1; number <= count; ++number)
        labels << QString::number(number) + ":" + text(number);
    return labels;
}

// Runs the event loop until the program ends, or gives up after test::eventWaitMs (-1).
int runUntilProgramEnds(const std::function<void()>& action)
{
    // A timer of zero fires only once exec() is running. Called directly, an action that quits
    // would come before the loop, where a quit has no effect, and the loop would go on until the
    // time limit.
    QTimer::singleShot(0, qApp, action);
    QTimer::singleShot(test::eventWaitMs, qApp, [] { QCoreApplication::exit(-1); });
    return QCoreApplication::exec();
}

} // namespace

class TestMainWindow : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void loadFillsTheListsWithNothingChosen();
    void loadWithoutSettingsFileShowsBareLabels();
    void shiftJisCatalogueShowsJapaneseNames();
    void keyBeforeTheFirstPaintWaitsForTheLoad();
    void choosingASectionChoosesItsFirstEntry();
    void choosingAnotherEntryOnlyChangesThePath();
    void choosingAnEntryBeforeASectionUsesSlotZero();
    void enterPressesExecute_data();
    void enterPressesExecute();
    void escapePressesNothing();
    void endingTheProgram_data();
    void endingTheProgram();
    void menusAndShortcuts();
    void layoutAsDesigned();
    void tabOrderAndFirstFocus();
};

void TestMainWindow::initTestCase()
{
    // Qt Test calls this once before the first test, so the application is set up before any
    // window is made.
    setUpProgram(*qApp);
}

void TestMainWindow::loadFillsTheListsWithNothingChosen()
{
    Fixture fixture;
    // Nothing is waited for here: the lists must already be filled when the fixture's constructor
    // returns.
    QCOMPARE(test::items(fixture.sections()),
             expectedLabels(20, [](int n) { return QStringLiteral("name %1").arg(n); }));
    // The entries shown are those of section 1, although no section is chosen yet.
    QCOMPARE(test::items(fixture.entries()),
             expectedLabels(50, [](int n) { return QStringLiteral("comment 1-%1").arg(n); }));
    // An index of -1 means that no row is chosen, which is why the current text, the path display
    // and the state's data file are empty below.
    QCOMPARE(fixture.sections()->listIndex(), -1);
    QCOMPARE(fixture.entries()->listIndex(), -1);
    QCOMPARE(fixture.sections()->currentText(), QString());
    QCOMPARE(fixture.pathDisplay()->text(), QString());
    QCOMPARE(launcherState().CurrentDataFile, QString());
    QCOMPARE(launcherState().Separator, QStringLiteral(" "));
}

void TestMainWindow::loadWithoutSettingsFileShowsBareLabels()
{
    // With no content to read, the lists still get their 20 and 50 rows, each a number and a
    // colon, "1:" to "20:" and "1:" to "50:".
    Fixture fixture(QByteArray{});
    QCOMPARE(test::items(fixture.sections()), expectedLabels(20, [](int) { return QString(); }));
    QCOMPARE(test::items(fixture.entries()), expectedLabels(50, [](int) { return QString(); }));
    QCOMPARE(fixture.pathDisplay()->text(), QString());
}

void TestMainWindow::shiftJisCatalogueShowsJapaneseNames()
{
    Fixture fixture(test::shiftJisCatalogue());
    // In Shift-JIS the second byte of both ソ and 表 is 0x5C, the code of the backslash. Code that
    // looked at single bytes would take half a character for a separator or an escape, so these
    // names and the path below show that the text is decoded as a whole.
    QCOMPARE(fixture.sections()->itemText(0), QStringLiteral("1:画像データ"));
    QCOMPARE(fixture.sections()->itemText(1), QStringLiteral("2:ソフト"));
    QCOMPARE(fixture.entries()->itemText(0), QStringLiteral("1:表示テスト"));
    test::pickItem(fixture.sections(), 0);
    QCOMPARE(fixture.pathDisplay()->text(), QStringLiteral("C:\\データ\\表.lzh"));
}

// The lists are filled once the catalogue's read has answered, after the window is first
// painted; a key pressed before that (as one typed while the program starts) waits for it and
// finds them filled.
void TestMainWindow::keyBeforeTheFirstPaintWaitsForTheLoad()
{
    test::TemporarySettings settings;
    settings.write(test::fixtureCatalogue());
    // Made by hand rather than by Fixture, because the key has to be sent straight after show(),
    // with no wait for the window in between.
    MainWindow window;
    window.show();
    auto* sections = window.findChild<toolkit::DropDownList*>("Combo1");
    QTest::keyClick(sections, Qt::Key_Down);
    // Runs the event loop until the key has been handled. Down moves from no choice, -1, to the
    // first row, 0; had the key been handled while the list was empty, there would have been no
    // row to move to.
    QTRY_COMPARE(sections->listIndex(), 0);
    QCOMPARE(test::items(window.findChild<toolkit::DropDownList*>("Combo2")),
             expectedLabels(50, [](int n) { return QStringLiteral("comment 1-%1").arg(n); }));
    QCOMPARE(window.findChild<QLabel*>("Label4")->text(), QStringLiteral("/data/1/1.lzh"));
}

void TestMainWindow::choosingASectionChoosesItsFirstEntry()
{
    Fixture fixture;
    // The spy is set up after the load, so it counts only what the choice of a section causes.
    QSignalSpy entryClicks(fixture.entries(), &toolkit::DropDownList::click);
    // Index 2 is section 3, as indexes start at 0 and labels at 1: hence "comment 3-1" and
    // "/data/3/1.lzh" below.
    test::pickItem(fixture.sections(), 2);
    QCOMPARE(test::items(fixture.entries()),
             expectedLabels(50, [](int n) { return QStringLiteral("comment 3-%1").arg(n); }));
    QCOMPARE(fixture.entries()->listIndex(), 0);
    // Choosing the first entry from code must act like a user's click, and once only; that click
    // is what sets the data file and the path.
    QCOMPARE(entryClicks.size(), 1);
    QCOMPARE(launcherState().CurrentDataFile, QStringLiteral("/data/3/1.lzh"));
    QCOMPARE(fixture.pathDisplay()->text(), QStringLiteral("/data/3/1.lzh"));
}

void TestMainWindow::choosingAnotherEntryOnlyChangesThePath()
{
    Fixture fixture;
    test::pickItem(fixture.sections(), 2);
    // The state's arrays are counted from 1 here: [3][1] is the first entry of the third section,
    // shown in row 0 of the entry list.
    launcherState().EntryComments[3][1] = "changed in memory"; // a refill would show it
    test::pickItem(fixture.entries(), 6);
    QCOMPARE(launcherState().CurrentDataFile, QStringLiteral("/data/3/7.lzh"));
    QCOMPARE(fixture.pathDisplay()->text(), QStringLiteral("/data/3/7.lzh"));
    // The old text is still there, so the list was not filled again from the state; only the file
    // was looked up, row 6 giving entry 7.
    QCOMPARE(fixture.entries()->itemText(0), QStringLiteral("1:comment 3-1"));
    QCOMPARE(fixture.sections()->listIndex(), 2);
}

void TestMainWindow::choosingAnEntryBeforeASectionUsesSlotZero()
{
    Fixture fixture;
    // With no section chosen the section's index is -1, and adding 1 gives slot 0. Row 4 likewise
    // gives entry 5, so EntryFiles[0][5] is looked up, which is empty after the load.
    test::pickItem(fixture.entries(), 4);
    QCOMPARE(launcherState().CurrentDataFile, QString());
    launcherState().EntryFiles[0][5] = "/written/into/slot/0";
    // Row 4 is already chosen, so its index does not change, yet the pick must be acted on: the
    // new path has to show up.
    test::pickItem(fixture.entries(), 4);
    QCOMPARE(launcherState().CurrentDataFile, QStringLiteral("/written/into/slot/0"));
    QCOMPARE(fixture.pathDisplay()->text(), QStringLiteral("/written/into/slot/0"));
}

void TestMainWindow::enterPressesExecute_data()
{
    // clang-format off
    QTest::addColumn<QString>("focus");
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("pressed");
    QTest::newRow("focus on EXECUTE") << "Command1" << int(Qt::Key_Return) << "Command1";
    QTest::newRow("keypad Enter") << "Command1" << int(Qt::Key_Enter) << "Command1";
    QTest::newRow("focus on a closed section list") << "Combo1" << int(Qt::Key_Return) << "Command1";
    QTest::newRow("focus on a closed entry list") << "Combo2" << int(Qt::Key_Return) << "Command1";
    // A focused button takes Enter itself; from the lists the key goes to the default button,
    // Command1.
    QTest::newRow("focus on END presses END") << "Command2" << int(Qt::Key_Return) << "Command2";
    // clang-format on
}

void TestMainWindow::enterPressesExecute()
{
    QFETCH(QString, focus);
    QFETCH(int, key);
    QFETCH(QString, pressed);
    Fixture fixture;
    auto* execute = fixture.child<QPushButton>("Command1");
    auto* end = fixture.child<QPushButton>("Command2");
    // Only which button is pressed matters here, not what its handler does.
    execute->disconnect(fixture.window.get());
    // Only connections to the window are dropped, so the clicked signals still reach the spies set
    // up next.
    end->disconnect(fixture.window.get());
    QSignalSpy executeClicks(execute, &QPushButton::clicked);
    QSignalSpy endClicks(end, &QPushButton::clicked);
    QWidget* target = fixture.window->findChild<QWidget*>(focus);
    target->setFocus();
    // Focus may arrive through the event loop, and a key sent before that would test the wrong
    // starting point.
    QTRY_VERIFY(target->hasFocus());
    // Qt reports the keypad's Enter as a key of its own with the keypad modifier, so the row for
    // it sends both.
    QTest::keyClick(target, Qt::Key(key), key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
    QCOMPARE(executeClicks.size(), pressed == "Command1" ? 1 : 0);
    QCOMPARE(endClicks.size(), pressed == "Command2" ? 1 : 0);
}

void TestMainWindow::escapePressesNothing()
{
    Fixture fixture;
    QSignalSpy executeClicks(fixture.child<QPushButton>("Command1"), &QPushButton::clicked);
    // Sent to the window itself. A QDialog would close on Escape; this window has to stay visible
    // and EXECUTE unpressed.
    QTest::keyClick(fixture.window.get(), Qt::Key_Escape);
    QCOMPARE(executeClicks.size(), 0);
    QVERIFY(fixture.window->isVisible());
}

void TestMainWindow::endingTheProgram_data()
{
    // clang-format off
    QTest::addColumn<QString>("how");
    // The words in this column select the branch in endingTheProgram; "close" is the one its final
    // else takes.
    QTest::newRow("END button") << "END";
    QTest::newRow("Ctrl+X") << "Ctrl+X";
    QTest::newRow("File menu item") << "menu";
    QTest::newRow("title bar Close") << "close";
    // clang-format on
}

void TestMainWindow::endingTheProgram()
{
    QFETCH(QString, how);
    Fixture fixture;
    const QByteArray before = fixture.settings.read();
    MainWindow* window = fixture.window.get();
    // The action runs inside the event loop, so whichever way is used must end that loop with 0;
    // the -1 of the time limit fails the comparison.
    const int result = runUntilProgramEnds([&] {
        if (how == "END")
            QTest::mouseClick(fixture.child<QPushButton>("Command2"), Qt::LeftButton);
        else if (how == "Ctrl+X")
            QTest::keyClick(window, Qt::Key_X, Qt::ControlModifier);
        else if (how == "menu")
            fixture.child<QAction>("endpvd")->trigger();
        else
            window->close();
    });
    QCOMPARE(result, 0);
    QCOMPARE(fixture.settings.read(), before); // nothing is written at exit
}

void TestMainWindow::menusAndShortcuts()
{
    Fixture fixture;
    QStringList menus;
    QStringList entries;
    // Walks the menu bar in the order shown and writes each item as "name=text|shortcut", for
    // instance "endpvd=終了|Ctrl+X". Comparing the whole lists below fixes number, order and names
    // at once, so a new menu item needs a new string there.
    for (QAction* menuAction : fixture.window->menuBar()->actions()) {
        menus << menuAction->menu()->objectName() + "=" + menuAction->text();
        for (QAction* item : menuAction->menu()->actions()) {
            QVERIFY(!item->isSeparator() && item->isEnabled() && item->isVisible() && !item->isCheckable());
            entries << item->objectName() + "=" + item->text() + "|" + item->shortcut().toString();
        }
    }
    QCOMPARE(menus, (QStringList{"menu1=ファイル", "menu2=設定", "ABOUT=ヘルプ"}));
    QCOMPARE(entries, (QStringList{"endpvd=終了|Ctrl+X", "set1=設定1|Ctrl+I", "set2=設定2|Ctrl+K",
                                   "ABOUTPVD=PVDについて|Ctrl+A", "READTXT=TXTを読む|Ctrl+R"}));
}

void TestMainWindow::layoutAsDesigned()
{
    Fixture fixture;
    MainWindow* window = fixture.window.get();
    QCOMPARE(window->windowTitle(), QStringLiteral("PVD"));
    // The layout in twips: the client area, then each control's left, top, width and
    // height.
    QCOMPARE(window->centralWidget()->size(), test::twips(10065, 2055));
    test::verifyFixedFrame(window, true);
    // These rectangles overlap in places: Label2 reaches from 600 to 975 while Combo2 starts at
    // 840. The controls therefore need set positions rather than a layout that stacks them.
    // Across, Command1 ends at 7680 + 1095 = 8775, 105 twips before Command2.
    test::verifyControls(window, {
                                     {"Label1", test::twips(120, 0, 2055, 255), 12, true},
                                     {"Combo1", test::twips(120, 240, 9855, 300), 9.75, false},
                                     {"Label2", test::twips(120, 600, 975, 375), 12, true},
                                     {"Combo2", test::twips(120, 840, 9855, 300), 9.75, false},
                                     {"Label3", test::twips(120, 1200, 855, 255), 12, true},
                                     {"Label4", test::twips(120, 1560, 7455, 375), 9.75, false},
                                     {"Command1", test::twips(7680, 1440, 1095, 495), 9.75, false},
                                     {"Command2", test::twips(8880, 1440, 1095, 495), 9.75, false},
                                 });
    QCOMPARE(fixture.child<QLabel>("Label1")->text(), QStringLiteral("SECTION"));
    QCOMPARE(fixture.child<QLabel>("Label2")->text(), QStringLiteral("DATA"));
    QCOMPARE(fixture.child<QLabel>("Label3")->text(), QStringLiteral("PATH"));
    QCOMPARE(fixture.child<QPushButton>("Command1")->text(), QStringLiteral("EXECUTE"));
    QCOMPARE(fixture.child<QPushButton>("Command2")->text(), QStringLiteral("END"));
    // Being the default button is what lets Enter in a closed list press it, as
    // enterPressesExecute expects.
    QVERIFY(fixture.child<QPushButton>("Command1")->isDefault());
    QVERIFY(!fixture.sections()->isEditable());
}

void TestMainWindow::tabOrderAndFirstFocus()
{
    Fixture fixture;
    auto* execute = fixture.child<QPushButton>("Command1");
    QTRY_VERIFY(execute->hasFocus());
    QStringList order;
    // There are four stops and five steps: the name is noted before each Tab, so the fifth one
    // shows that the order comes round to Command1 again.
    for (int step = 0; step < 5; ++step) {
        order << QApplication::focusWidget()->objectName();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    }
    QCOMPARE(order, (QStringList{"Command1", "Command2", "Combo1", "Combo2", "Command1"}));
}

QTEST_MAIN(TestMainWindow)
#include "test_main_window.moc"
