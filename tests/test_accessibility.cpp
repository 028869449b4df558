// What a screen reader and a keyboard meet in the four windows: every control the focus
// reaches has an accessible name, the names and descriptions are the ones chosen, the About
// box's animation is announced once rather than frame by frame, the focus follows each
// layout's tab order, and every action can be done with real key events alone.
#include "folder_tree.h"
#include "test_support.h"

#include "dialogs/about_box.h"
#include "dialogs/registration_dialog.h"
#include "dialogs/viewer_location_dialog.h"
#include "main_window/main_window.h"
#include "program/application_setup.h"
#include "settings/launcher_state.h"
#include "toolkit/directory_list.h"
#include "toolkit/drive_list.h"
#include "toolkit/drop_down_list.h"
#include "toolkit/file_list.h"
#include "toolkit/image.h"
#include "toolkit/path_label.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>

namespace {

using test::FormMaker;
using test::maker;

// An object without an accessibility interface gives an empty text, so it fails the checks for a
// name like a control that has none.
QString accessibleText(QObject* control, QAccessible::Text text)
{
    QAccessibleInterface* interface = QAccessible::queryAccessibleInterface(control);
    return interface != nullptr ? interface->text(text) : QString();
}

// The placeholder keeps a failed comparison readable when nothing has the focus.
QString focusName()
{
    const QWidget* focused = QApplication::focusWidget();
    return focused != nullptr ? focused->objectName() : QStringLiteral("(none)");
}

// Where the keyboard's keys go: the open drop-down part, else the focused control.
QWidget* keyTarget()
{
    // An open popup takes the keyboard while the form's own focus widget stays set, so it has to
    // be asked first.
    if (QWidget* popup = QApplication::activePopupWidget())
        return popup->focusWidget() != nullptr ? popup->focusWidget() : popup;
    // With no focused control the active window gets the key, so shortcuts can still be tried. The
    // result is null only when no window is active either.
    return QApplication::focusWidget() != nullptr ? QApplication::focusWidget() : QApplication::activeWindow();
}

// The target is looked up anew for each key, because the key before may have moved the focus,
// opened a popup or closed a window.
void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QWidget* target = keyTarget();
    QVERIFY2(target != nullptr, qPrintable(QKeySequence(key | modifiers).toString()));
    QTest::keyClick(target, key, modifiers);
}

void typeText(const QString& text)
{
    QWidget* target = keyTarget();
    QVERIFY(target != nullptr);
    QTest::keyClicks(target, text);
}

// Logs the missing name before returning null, since the callers use the result directly and a
// crash alone would not say which control was meant.
template <typename T>
T* child(const QWidget* form, const char* name)
{
    T* found = form->findChild<T*>(QLatin1String(name));
    if (found == nullptr)
        qWarning("no control %s", name);
    return found;
}

// Opens a drop-down list from the keyboard, moves `downs` rows down and picks with Enter.
void pickWithKeys(QComboBox* list, Qt::Key opener, Qt::KeyboardModifiers modifiers, int downs)
{
    // The opening key goes to whatever has the focus, so the caller must have tabbed to the list
    // first.
    QCOMPARE(QApplication::focusWidget(), list);
    press(opener, modifiers);
    // Until the popup is up, keyTarget() would still return the closed list, and the Down keys
    // would change its choice instead of moving in the popup.
    QTRY_VERIFY(list->view()->isVisible());
    // The rows are counted from the one the popup opens on, not from the top: opened on row 0, two
    // Downs pick index 2.
    for (int i = 0; i < downs; ++i)
        press(Qt::Key_Down);
    press(Qt::Key_Return);
    QTRY_VERIFY(!list->view()->isVisible());
    // Without a window manager the closed popup can stay the active window and take the
    // keys meant for the form: give the activation back, as a window manager does.
    QTest::qWait(20);
    list->window()->activateWindow();
    QTRY_COMPARE(QApplication::activeWindow(), list->window());
}

// Waits until the list has all its rows and has laid out its first one, so that an arrow
// key meets the rows the user sees.
void waitLaidOut(const QListView* list)
{
    // The list must get at least one row. For an empty model index(0, 0) is invalid, its rectangle
    // never becomes valid, and the wait ends in a failure.
    test::waitFilled(list);
    QTRY_VERIFY(list->visualRect(list->model()->index(0, 0)).isValid());
}

// Presses nothing if the control already has the focus. Sixteen presses are more than one round of
// the longest tab order tested here, the registration dialog's nine controls, so a control that
// Tab cannot reach ends in a failure and not in an endless loop.
void tabTo(const QString& name)
{
    for (int i = 0; i < 16 && focusName() != name; ++i)
        press(Qt::Key_Tab);
    QCOMPARE(focusName(), name);
}

// The about box's display: the accessibility events it raised.
QList<QAccessible::Event>& eventsOfDisplay()
{
    // Kept in a static because the update handler is a plain function pointer and can carry no
    // state of its own. It lasts from test to test, so a user has to clear it first.
    static QList<QAccessible::Event> events;
    return events;
}
QObject*& watchedDisplay()
{
    static QObject* display = nullptr;
    return display;
}
// Receives the events of all objects while it is installed and keeps the types of those raised by
// the watched display.
void recordDisplayEvent(QAccessibleEvent* event)
{
    if (event->object() == watchedDisplay())
        eventsOfDisplay() << event->type();
}

} // namespace

// Each test, and each row of a table, starts from the same catalogue, written anew by init(). What
// one test saves or chooses therefore does not reach the next through the settings file.
class TestAccessibility : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void everyFocusableControlHasAName_data();
    void everyFocusableControlHasAName();
    void namesAndDescriptions_data();
    void namesAndDescriptions();
    void pathDisplayNamesItsHeadingAndPath();
    void aboutAnimationIsAnnouncedOnce();
    void focusFollowsTheTabOrder_data();
    void focusFollowsTheTabOrder();
    void mainWindowByKeyboard();
    void mainWindowMenusByKeyboard();
    void viewerLocationByKeyboard();
    void registrationByKeyboard();
    void fileListFirstKeyActsAsInAnyList_data();
    void fileListFirstKeyActsAsInAnyList();
    void aboutBoxByKeyboard_data();
    void aboutBoxByKeyboard();

private:
    // Lives from one init() to the next, so the settings folder is still there while a test's own
    // windows are being destroyed.
    std::unique_ptr<test::TemporarySettings> m_settings;
};

void TestAccessibility::initTestCase()
{
    setUpProgram(*qApp);
}

void TestAccessibility::init()
{
    m_settings.reset(); // puts the environment back before the next one changes it
    m_settings = std::make_unique<test::TemporarySettings>();
    // Written before any window exists, because the tests expect their windows to start with the
    // catalogue's sections and entries.
    m_settings->write(test::fixtureCatalogue());
}

void TestAccessibility::everyFocusableControlHasAName_data()
{
    // The table holds makers and not windows. Qt Test fills it before it calls init() for a row,
    // so a window made here would not see that row's settings.
    QTest::addColumn<FormMaker>("make");
    QTest::addRow("main window") << maker<MainWindow>();
    QTest::addRow("viewer location dialog") << maker<ViewerLocationDialog>();
    QTest::addRow("registration dialog") << maker<RegistrationDialog>();
    QTest::addRow("about box") << maker<AboutBox>();
}

void TestAccessibility::everyFocusableControlHasAName()
{
    QFETCH(FormMaker, make);
    const std::unique_ptr<QWidget> form = make();
    QVERIFY(test::showActive(form.get()));
    int focusable = 0;
    const QList<QWidget*> controls = form->findChildren<QWidget*>();
    for (QWidget* control : controls) {
        // TabFocus is one bit of the policy, also set in StrongFocus and WheelFocus, so this skips
        // just the controls that Tab passes by. Hidden ones are skipped too, and so are the helper
        // widgets inside Qt's own controls, whose names begin with "qt_".
        if ((control->focusPolicy() & Qt::TabFocus) == 0 || !control->isVisibleTo(form.get())
            || control->objectName().startsWith(QLatin1String("qt_")))
            continue;
        ++focusable;
        QVERIFY2(!accessibleText(control, QAccessible::Name).isEmpty(), qPrintable(control->objectName()));
    }
    // Guards against a pass in which the filter above skipped every control and no name was
    // checked.
    QVERIFY(focusable > 0);
}

void TestAccessibility::namesAndDescriptions_data()
{
    QTest::addColumn<FormMaker>("make");
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QAccessible::Role>("role");
    // Says only whether there must be a description; the wording is left free. False means that
    // there must be none.
    QTest::addColumn<bool>("described");
    QTest::addColumn<QString>("heading"); // the label that names the control, if any

    const FormMaker main = maker<MainWindow>();
    QTest::addRow("main SECTION list") << main << "Combo1"
                                       << "SECTION" << QAccessible::ComboBox << true << QString("Label1");
    QTest::addRow("main DATA list") << main << "Combo2"
                                    << "DATA" << QAccessible::ComboBox << true << QString("Label2");
    // The name is the heading alone because nothing is chosen yet;
    // pathDisplayNamesItsHeadingAndPath() covers the name once a path is shown.
    QTest::addRow("main path display") << main << "Label4"
                                       << "PATH" << QAccessible::StaticText << true << QString();
    QTest::addRow("main EXECUTE") << main << "Command1"
                                  << "EXECUTE" << QAccessible::Button << true << QString();
    QTest::addRow("main END") << main << "Command2"
                              << "END" << QAccessible::Button << true << QString();
    // The heading is a label for Combo1 and carries no description, which would only repeat the
    // list's own.
    QTest::addRow("main SECTION heading") << main << "Label1"
                                          << "SECTION" << QAccessible::StaticText << false << QString();

    const FormMaker viewer = maker<ViewerLocationDialog>();
    QTest::addRow("viewer location directory list") << viewer << "Dir1"
                                                    << "Directory" << QAccessible::List << true << QString();
    QTest::addRow("viewer location drive list") << viewer << "Drive1"
                                                << "Drive" << QAccessible::ComboBox << true << QString();
    QTest::addRow("viewer location OK") << viewer << "Command1"
                                        << "OK" << QAccessible::Button << true << QString();
    QTest::addRow("viewer location CANCEL") << viewer << "Command2"
                                            << "CANCEL" << QAccessible::Button << true << QString();
    QTest::addRow("viewer location file list") << viewer << "File1"
                                               << "File" << QAccessible::List << true << QString();

    const FormMaker registration = maker<RegistrationDialog>();
    QTest::addRow("registration CANCEL") << registration << "Command1"
                                         << "CANCEL" << QAccessible::Button << true << QString();
    QTest::addRow("registration drive list") << registration << "Drive1"
                                             << "Drive" << QAccessible::ComboBox << true << QString();
    QTest::addRow("registration directory list") << registration << "Dir1"
                                                 << "Directory" << QAccessible::List << true << QString();
    QTest::addRow("registration file list") << registration << "File1"
                                            << "File" << QAccessible::List << true << QString();
    // No heading is given for the two lists of this dialog; their names have to come from the
    // controls themselves.
    QTest::addRow("registration SECTION list") << registration << "Combo1"
                                               << "SECTION" << QAccessible::ComboBox << true << QString();
    QTest::addRow("registration COMMENT list") << registration << "Combo2"
                                               << "COMMENT" << QAccessible::ComboBox << true << QString();
    QTest::addRow("registration SAVE") << registration << "Command2"
                                       << "SAVE" << QAccessible::Button << true << QString();
    // Named apart from the SECTION list of the same dialog, so that a listener can tell the text
    // box from the drop-down list.
    QTest::addRow("registration section name")
        << registration << "Text1"
        << "SECTION name" << QAccessible::EditableText << true << QString("Label2");
    QTest::addRow("registration comment") << registration << "Text2"
                                          << "COMMENT text" << QAccessible::EditableText << true << QString("Label3");

    const FormMaker about = maker<AboutBox>();
    QTest::addRow("about OK") << about << "Command1"
                              << "OK" << QAccessible::Button << true << QString();
    QTest::addRow("about logo") << about << "Picture1"
                                << "PVD logo" << QAccessible::Graphic << false << QString();
}

void TestAccessibility::namesAndDescriptions()
{
    QFETCH(FormMaker, make);
    QFETCH(QString, control);
    QFETCH(QString, name);
    QFETCH(QAccessible::Role, role);
    QFETCH(bool, described);
    QFETCH(QString, heading);
    const std::unique_ptr<QWidget> form = make();
    QVERIFY(test::showActive(form.get()));
    auto* widget = form->findChild<QWidget*>(control);
    QVERIFY(widget != nullptr);
    QAccessibleInterface* interface = QAccessible::queryAccessibleInterface(widget);
    QVERIFY(interface != nullptr);
    // On Linux Qt names a drop-down list by its chosen item, like the text of a text box,
    // and by its accessible name only while nothing is chosen.
    const auto* list = qobject_cast<const QComboBox*>(widget);
    // For a drop-down list the property is checked by itself, since the interface hides it behind
    // the chosen item as soon as there is one. The second check then accepts whichever of the two
    // applies.
    if (list != nullptr) {
        QCOMPARE(widget->accessibleName(), name);
        QCOMPARE(interface->text(QAccessible::Name), list->currentIndex() >= 0 ? list->currentText() : name);
    } else {
        QCOMPARE(interface->text(QAccessible::Name), name);
    }
    QCOMPARE(interface->role(), role);
    // Compares two truth values, so a description where none is meant fails as well as a missing
    // one.
    QCOMPARE(!interface->text(QAccessible::Description).isEmpty(), described);
    if (!heading.isEmpty()) {
        QAccessibleInterface* label = QAccessible::queryAccessibleInterface(form->findChild<QWidget*>(heading));
        QVERIFY(label != nullptr);
        bool labelled = false;
        // Each relation is a pair of an interface and the kind of relation. A control may have
        // several, so it is enough that one of them leads to the expected heading.
        const auto relations = interface->relations(QAccessible::Label);
        for (const auto& relation : relations)
            labelled = labelled || relation.first->object() == label->object();
        QVERIFY2(labelled, qPrintable(heading));
    }
}

void TestAccessibility::pathDisplayNamesItsHeadingAndPath()
{
    MainWindow window;
    QVERIFY(test::showActive(&window));
    auto* sections = child<toolkit::DropDownList>(&window, "Combo1");
    auto* display = child<QLabel>(&window, "Label4");
    // Before a choice there is no path, and the name is the heading without a colon.
    QCOMPARE(accessibleText(display, QAccessible::Name), QStringLiteral("PATH"));
    // Index 2 is the third section, and the display moves to that section's first entry,
    // /data/3/1.lzh.
    sections->setListIndex(2);
    QCOMPARE(display->text(), QStringLiteral("/data/3/1.lzh"));
    QCOMPARE(accessibleText(display, QAccessible::Name), QStringLiteral("PATH: /data/3/1.lzh"));
    // What is shown on screen stays the path alone.
    QCOMPARE(display->text(), QStringLiteral("/data/3/1.lzh"));
}

void TestAccessibility::aboutAnimationIsAnnouncedOnce()
{
    // Qt passes accessibility events on only while accessibility is active. Without this the list
    // would stay empty and the test would pass whatever the box did.
    QAccessible::setActive(true);
    // The handler is one for the whole process, so the previous one is kept and put back at the
    // end.
    const QAccessible::UpdateHandler previous = QAccessible::installUpdateHandler(recordDisplayEvent);
    AboutBox box;
    auto* display = child<toolkit::Image>(&box, "Image1");
    // Set before the box is shown, so that events raised by showing it are recorded too.
    watchedDisplay() = display;
    eventsOfDisplay().clear();
    QVERIFY(test::showActive(&box));
    QCOMPARE(accessibleText(display, QAccessible::Name), QStringLiteral("PVD Ver 0.2"));
    auto* timer = box.findChild<QTimer*>(QStringLiteral("Timer1"));
    // Nine ticks go through all eight frames and wrap once, so each change of picture has had its
    // chance to raise an event.
    for (int tick = 1; tick <= 9; ++tick)
        QVERIFY(QMetaObject::invokeMethod(timer, "timeout", Qt::DirectConnection));
    // Shows that the animation did run. An empty display would raise no events either, and their
    // absence would prove nothing.
    QVERIFY(!display->picture().isNull());
    QCOMPARE(accessibleText(display, QAccessible::Name), QStringLiteral("PVD Ver 0.2"));
    QCOMPARE(QAccessible::queryAccessibleInterface(display)->role(), QAccessible::Graphic);
    const QList<QAccessible::Event> events = eventsOfDisplay();
    QVERIFY2(!events.contains(QAccessible::NameChanged) && !events.contains(QAccessible::ValueChanged)
                 && !events.contains(QAccessible::DescriptionChanged),
             "a frame change was announced");
    // Forgets the display while it still exists, so that a later object at the same address is not
    // taken for it.
    watchedDisplay() = nullptr;
    QAccessible::installUpdateHandler(previous);
    QAccessible::setActive(false);
}

void TestAccessibility::focusFollowsTheTabOrder_data()
{
    QTest::addColumn<FormMaker>("make");
    QTest::addColumn<QStringList>("order");
    // The first name in each list is also the control that must have the focus when the window
    // opens.
    QTest::addRow("main window") << maker<MainWindow>() << QStringList{"Command1", "Command2", "Combo1", "Combo2"};
    QTest::addRow("viewer location dialog")
        << maker<ViewerLocationDialog>() << QStringList{"Dir1", "Drive1", "Command1", "Command2", "File1"};
    QTest::addRow("registration dialog") << maker<RegistrationDialog>()
                                         << QStringList{"Command1", "Drive1",   "Dir1",  "File1", "Combo1",
                                                        "Combo2",   "Command2", "Text1", "Text2"};
    QTest::addRow("about box") << maker<AboutBox>() << QStringList{"Command1"};
}

void TestAccessibility::focusFollowsTheTabOrder()
{
    QFETCH(FormMaker, make);
    QFETCH(QStringList, order);
    const std::unique_ptr<QWidget> form = make();
    QVERIFY(test::showActive(form.get()));
    // Starts with the focus found before any key, so the comparison covers the initial focus as
    // well as the order.
    QStringList forwards{focusName()};
    for (qsizetype i = 0; i < order.size(); ++i) {
        press(Qt::Key_Tab);
        forwards << focusName();
    }
    // As many Tabs as controls lead once around and back to the start: for the main window
    // Command1, Command2, Combo1, Combo2, Command1.
    QCOMPARE(forwards, order + QStringList{order.first()});
    QStringList backwards{focusName()};
    for (qsizetype i = 0; i < order.size(); ++i) {
        // A keyboard sends Shift+Tab as Key_Backtab with the Shift modifier, so both are given
        // here.
        press(Qt::Key_Backtab, Qt::ShiftModifier);
        backwards << focusName();
    }
    // The expected way back starts at the first control and takes the order from its end: for the
    // main window Command1, Combo2, Combo1, Command2, Command1.
    QStringList reversed{order.first()};
    for (qsizetype i = order.size() - 1; i >= 0; --i)
        reversed << order[i];
    QCOMPARE(backwards, reversed);
}

void TestAccessibility::mainWindowByKeyboard()
{
    const test::MessageRecorder messages; // a stray EXECUTE would report its failure here
    MainWindow window;
    QVERIFY(test::showActive(&window));
    auto* sections = child<toolkit::DropDownList>(&window, "Combo1");
    auto* entries = child<toolkit::DropDownList>(&window, "Combo2");
    auto* display = child<QLabel>(&window, "Label4");

    tabTo(QStringLiteral("Combo1"));
    pickWithKeys(sections, Qt::Key_F4, Qt::NoModifier, 2); // the list opens on its first item
    QCOMPARE(sections->listIndex(), 2);
    QCOMPARE(display->text(), QStringLiteral("/data/3/1.lzh"));

    press(Qt::Key_Tab);
    // Opened with Alt+Down this time, the other usual key. Six rows below the first entry is index
    // 6, the seventh file.
    pickWithKeys(entries, Qt::Key_Down, Qt::AltModifier, 6);
    QCOMPARE(entries->listIndex(), 6);
    QCOMPARE(display->text(), QStringLiteral("/data/3/7.lzh"));
    // The display and the launcher's state are checked separately, since the state could lag
    // behind what is shown.
    QCOMPARE(launcherState().CurrentDataFile, QStringLiteral("/data/3/7.lzh"));

    // A closed list moves with the arrows too, choosing as it goes.
    press(Qt::Key_Up);
    // Up went from index 6 to index 5, the sixth file, without the popup being opened.
    QCOMPARE(display->text(), QStringLiteral("/data/3/6.lzh"));
    QVERIFY(messages.messages().isEmpty());
}

void TestAccessibility::mainWindowMenusByKeyboard()
{
    const test::MessageRecorder messages;
    MainWindow window;
    QVERIFY(test::showActive(&window));
    // Kept to show below that leaving the dialog by CANCEL changes nothing.
    const QString viewerPath = launcherState().ViewerPath;

    // Ctrl+I: the viewer location dialog, where Enter presses its default CANCEL.
    bool viewerLocationOpened = false;
    // Registered before the shortcut is pressed. The key inside it is sent while the dialog is
    // open, so keyTarget() finds a control of the dialog and not of the main window.
    test::onNextModal([&viewerLocationOpened](QWidget* modal) {
        viewerLocationOpened = modal->objectName() == QLatin1String("Form2");
        press(Qt::Key_Return);
    });
    press(Qt::Key_I, Qt::ControlModifier);
    // Retried, because the dialog need not have opened and closed by the time the key press
    // returns.
    QTRY_VERIFY(test::modalActionsDone());
    QVERIFY(viewerLocationOpened);
    QCOMPARE(launcherState().ViewerPath, viewerPath);
    window.activateWindow(); // no window manager hands the activation back here
    QVERIFY(QTest::qWaitForWindowActive(&window));

    // Ctrl+K: the registration dialog, whose focus starts on CANCEL.
    bool registrationOpened = false;
    test::onNextModal([&registrationOpened](QWidget* modal) {
        // The focus is part of the condition because Space presses the focused button; Enter in
        // the dialog before went to the default one.
        registrationOpened = modal->objectName() == QLatin1String("Form3") && focusName() == QLatin1String("Command1");
        press(Qt::Key_Space);
    });
    press(Qt::Key_K, Qt::ControlModifier);
    QTRY_VERIFY(test::modalActionsDone());
    QVERIFY(registrationOpened);
    window.activateWindow(); // no window manager hands the activation back here
    QVERIFY(QTest::qWaitForWindowActive(&window));

    // Ctrl+A: the About box, which Enter closes.
    bool aboutOpened = false;
    test::onNextModal([&aboutOpened](QWidget* modal) {
        aboutOpened = modal->objectName() == QLatin1String("Form4");
        press(Qt::Key_Return);
    });
    press(Qt::Key_A, Qt::ControlModifier);
    QTRY_VERIFY(test::modalActionsDone());
    QVERIFY(aboutOpened);
    window.activateWindow(); // no window manager hands the activation back here
    QVERIFY(QTest::qWaitForWindowActive(&window));
    QVERIFY(messages.messages().isEmpty());
}

void TestAccessibility::viewerLocationByKeyboard()
{
    test::Scratch scratch;
    test::makeTree(scratch.root, {"programs/", "programs/A.EXE*", "programs/B.EXE*", "usb/", "usb/tools/"});
    // A line in the format of /proc/mounts: device, folder, file system, options and two numbers.
    // It makes the usb folder a drive of its own, which the drive list shows second.
    const test::MountTable mounts("/dev/sdb1 " + QFile::encodeName(scratch.path("usb")) + " vfat rw 0 0\n");
    // Changed before the dialog is made, which starts its directory list from the current folder.
    const test::CurrentDirectory current(scratch.root);
    ViewerLocationDialog dialog;
    QVERIFY(test::showActive(&dialog));
    auto* directories = child<toolkit::DirectoryList>(&dialog, "Dir1");
    auto* drives = child<toolkit::DriveList>(&dialog, "Drive1");
    auto* files = child<toolkit::FileList>(&dialog, "File1");
    auto* path = child<QLabel>(&dialog, "Label1");

    // The directory list: Down to the folder below the current one, Enter opens it.
    QCOMPARE(focusName(), QStringLiteral("Dir1"));
    // The rows may arrive after the dialog is shown, so both the folder and a current row are
    // waited for before the first key.
    QTRY_VERIFY(test::rowNamed(directories, QStringLiteral("programs")).isValid());
    QTRY_VERIFY(directories->currentIndex().isValid());
    // How many rows stand above the folder depends on where the scratch folder lies, so the keys
    // go on until the row is reached instead of being counted.
    while (directories->currentIndex() != test::rowNamed(directories, QStringLiteral("programs"))) {
        const QModelIndex before = directories->currentIndex();
        press(Qt::Key_Down);
        // Stops the loop with a failure when Down no longer moves, as on the last row; otherwise
        // it would never end.
        QVERIFY(directories->currentIndex() != before);
    }
    press(Qt::Key_Return);
    QCOMPARE(directories->path(), scratch.path("programs"));
    // A folder with no file selected is shown with a slash at its end, while the list's own path
    // has none.
    QCOMPARE(path->text(), scratch.path("programs") + "/");

    // The file list: the first Down selects the first file, the next Down the next.
    tabTo(QStringLiteral("File1"));
    QTRY_COMPARE(test::shownTexts(files), (QStringList{"A.EXE", "B.EXE"}));
    waitLaidOut(files);
    press(Qt::Key_Down);
    QCOMPARE(files->fileName(), QStringLiteral("A.EXE"));
    QCOMPARE(path->text(), scratch.path("programs/A.EXE"));
    press(Qt::Key_Down);
    QCOMPARE(files->fileName(), QStringLiteral("B.EXE"));
    QCOMPARE(path->text(), scratch.path("programs/B.EXE"));

    // The drive list: F4, Down to the second drive, Enter.
    tabTo(QStringLiteral("Drive1"));
    pickWithKeys(drives, Qt::Key_F4, Qt::NoModifier, 1);
    QCOMPARE(directories->path(), scratch.path("usb"));
    // The new drive takes the place of both folder and file: B.EXE, selected a moment ago, is gone
    // from the display.
    QCOMPARE(path->text(), scratch.path("usb") + "/");

    // OK from the keyboard saves the path shown.
    tabTo(QStringLiteral("Command1"));
    press(Qt::Key_Return);
    // Saving goes on after the key press has returned, so the result, the state and the file are
    // looked at only once the window's work is done.
    QVERIFY(test::waitForWindowWork());
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QCOMPARE(launcherState().ViewerPath, scratch.path("usb") + "/");
    // The file is compared as bytes, so the path is encoded the way Qt encodes file names.
    QVERIFY(m_settings->read().contains(QFile::encodeName("PATH=" + scratch.path("usb") + "/")));
}

void TestAccessibility::registrationByKeyboard()
{
    test::Scratch scratch;
    // The text file is there to be left out: further down the file list must show only.lzh and
    // nothing else.
    test::makeTree(scratch.root, {"only.lzh", "notes.txt"});
    const test::CurrentDirectory current(scratch.root);
    LoadLauncherState(launcherState()); // as the main window's load step does
    RegistrationDialog dialog;
    QVERIFY(test::showActive(&dialog));
    auto* sections = child<toolkit::DropDownList>(&dialog, "Combo1");
    auto* entries = child<toolkit::DropDownList>(&dialog, "Combo2");
    auto* files = child<toolkit::FileList>(&dialog, "File1");
    auto* path = child<QLabel>(&dialog, "Label1");
    auto* name = child<QLineEdit>(&dialog, "Text1");

    tabTo(QStringLiteral("Combo1"));
    pickWithKeys(sections, Qt::Key_Down, Qt::AltModifier, 1);
    QCOMPARE(sections->listIndex(), 1);
    QCOMPARE(name->text(), QStringLiteral("name 2"));
    press(Qt::Key_Tab);
    pickWithKeys(entries, Qt::Key_F4, Qt::NoModifier, 3);
    // Index 3 is the fourth entry, the one the save below writes under the key 4b.
    QCOMPARE(entries->listIndex(), 3);

    tabTo(QStringLiteral("File1"));
    QTRY_COMPARE(test::shownTexts(files), QStringList{"only.lzh"});
    waitLaidOut(files);
    press(Qt::Key_Down);
    QCOMPARE(files->fileName(), QStringLiteral("only.lzh"));
    QCOMPARE(path->text(), scratch.path("only.lzh"));

    tabTo(QStringLiteral("Text1"));
    // In a text box Ctrl+A selects the whole text, so that the typing replaces "name 2" instead of
    // adding to it.
    press(Qt::Key_A, Qt::ControlModifier);
    typeText(QStringLiteral("typed"));
    QCOMPARE(name->text(), QStringLiteral("typed"));
    // Enter in a text box presses SAVE.
    press(Qt::Key_Return);
    QVERIFY(test::waitForWindowWork());
    // Read once the window's work is done. The two checks that follow show that one SAVE stores
    // both the typed section name and the path of the chosen file.
    const QByteArray saved = m_settings->read();
    QVERIFY(saved.contains("SECNAME=typed"));
    QVERIFY(saved.contains("4b=" + QFile::encodeName(scratch.path("only.lzh"))));
    // SAVE leaves the dialog open for further entries; it is CANCEL that closes it.
    QVERIFY(dialog.isVisible());

    tabTo(QStringLiteral("Command1"));
    press(Qt::Key_Return);
    QVERIFY(!dialog.isVisible());
}

void TestAccessibility::fileListFirstKeyActsAsInAnyList_data()
{
    QTest::addColumn<FormMaker>("make");
    QTest::addColumn<QStringList>("tree");
    QTest::addColumn<Qt::Key>("key");
    QTest::addColumn<QString>("chosen"); // the file selected, "page" for the lowest one shown at first
    QStringList programs;
    // Two digits in each name make the order by name the same as the order by number, from P01 to
    // P30. Thirty files are also meant to be more than the list shows at once, so that End and
    // Page Down lead to different rows.
    for (int i = 1; i <= 30; ++i)
        programs << QString("P%1.EXE*").arg(i, 2, 10, QChar('0'));
    const FormMaker viewer = maker<ViewerLocationDialog>();
    QTest::addRow("viewer location dialog, Down: the first file") << viewer << programs << Qt::Key_Down << "P01.EXE";
    QTest::addRow("viewer location dialog, Up: the first file") << viewer << programs << Qt::Key_Up << "P01.EXE";
    QTest::addRow("viewer location dialog, Home: the first file") << viewer << programs << Qt::Key_Home << "P01.EXE";
    QTest::addRow("viewer location dialog, End: the last file") << viewer << programs << Qt::Key_End << "P30.EXE";
    QTest::addRow("viewer location dialog, Page Up: the first file")
        << viewer << programs << Qt::Key_PageUp << "P01.EXE";
    QTest::addRow("viewer location dialog, Page Down: a page down") << viewer << programs << Qt::Key_PageDown << "page";
    // With a single row there is nowhere to move to, yet the key must still select that file.
    QTest::addRow("registration dialog, a folder of one file, Down")
        << maker<RegistrationDialog>() << QStringList{"only.lzh"} << Qt::Key_Down << "only.lzh";
    QTest::addRow("registration dialog, two files, End: the last file")
        << maker<RegistrationDialog>() << QStringList{"a.lzh", "b.lzh"} << Qt::Key_End << "b.lzh";
}

// With no file selected (the list entered by Tab), the first key that moves acts as in any
// list: the path display shows the file it goes to.
void TestAccessibility::fileListFirstKeyActsAsInAnyList()
{
    QFETCH(FormMaker, make);
    QFETCH(QStringList, tree);
    QFETCH(Qt::Key, key);
    QFETCH(QString, chosen);
    // The files are in place and the folder is current before the form is made, so its lists open
    // on this tree.
    test::Scratch scratch;
    test::makeTree(scratch.root, tree);
    const test::CurrentDirectory current(scratch.root);
    const std::unique_ptr<QWidget> form = make();
    QVERIFY(test::showActive(form.get()));
    auto* files = child<toolkit::FileList>(form.get(), "File1");
    tabTo(QStringLiteral("File1"));
    QTRY_VERIFY(!test::shownTexts(files).isEmpty());
    waitLaidOut(files);
    // The starting point of the test: entering the list by Tab focuses it without selecting a
    // file.
    QVERIFY(files->fileName().isEmpty());
    // Taken before the key, which may scroll the list and so change which rows are on screen.
    const QList<int> shownBefore = test::rowsShownWhole(files);
    press(key);
    if (chosen == "page") {
        // From the first file to the lowest one on screen, as from any focused top row.
        QVERIFY(shownBefore.last() > 0);
        QCOMPARE(files->listIndex(), shownBefore.last());
        // Replaces the placeholder "page" by the real name, so that the checks below serve every
        // row of the table.
        chosen = files->fileName();
    }
    QCOMPARE(files->fileName(), chosen);
    // The row the keyboard stands on and the selected file must agree, or the next arrow key would
    // start from another row.
    QCOMPARE(files->currentIndex().row(), files->listIndex());
    QCOMPARE(child<QLabel>(form.get(), "Label1")->text(), scratch.path(chosen));
}

void TestAccessibility::aboutBoxByKeyboard_data()
{
    QTest::addColumn<Qt::Key>("key");
    QTest::addRow("Enter") << Qt::Key_Return;
    QTest::addRow("keypad Enter") << Qt::Key_Enter;
    QTest::addRow("Space") << Qt::Key_Space;
}

void TestAccessibility::aboutBoxByKeyboard()
{
    QFETCH(Qt::Key, key);
    AboutBox box;
    QVERIFY(test::showActive(&box));
    QCOMPARE(focusName(), QStringLiteral("Command1"));
    // Keypad Enter is a key of its own and comes with the keypad modifier, as from a real
    // keyboard.
    press(key, key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
    QVERIFY(!box.isVisible());
    // Accepted shows that the key pressed OK; a box closed in another way would be hidden too.
    QCOMPARE(box.result(), int(QDialog::Accepted));
}

QTEST_MAIN(TestAccessibility)
#include "test_accessibility.moc"
