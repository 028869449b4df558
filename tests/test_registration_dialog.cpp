// The data set registration dialog, Form3, driven as a user drives it over a loaded
// catalogue, a real settings file, real folders and a mount table with a second volume;
// and the main window once the dialog has closed.
#include "folder_tree.h"
#include "test_support.h"
#include "viewer_record.h"

#include "dialogs/registration_dialog.h"
#include "main_window/main_window.h"
#include "platform/text_codec.h"
#include "program/application_setup.h"
#include "settings/launcher_state.h"
#include "settings/settings.h"
#include "toolkit/directory_list.h"
#include "toolkit/drive_list.h"
#include "toolkit/drop_down_list.h"
#include "toolkit/file_list.h"

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>

#include <memory>

namespace {

const QString writeFailed = QStringLiteral("INIファイルが書き込めません");

// The settings files a scenario can start from; the main window has loaded the tables
// from it before the dialog opens.
enum class StartFile { Catalogue, CatalogueWithoutSection3, ReadOnlyCatalogue, ShiftJis };

QByteArray startBytes(StartFile start)
{
    if (start == StartFile::ShiftJis)
        return test::shiftJisCatalogue();
    QByteArray catalogue = test::fixtureCatalogue();
    if (start == StartFile::CatalogueWithoutSection3) {
        const qsizetype from = catalogue.indexOf("[SEC3]\n");
        catalogue.remove(from, catalogue.indexOf("[SEC4]\n") - from);
    }
    return catalogue;
}

// "7:" and the text, for 1..count.
QStringList labels(int count, const std::function<QString(int)>& text)
{
    QStringList result;
    for (int number = 1; number <= count; ++number)
        result << QString::number(number) + ":" + text(number);
    return result;
}

QStringList sectionLabels(const LauncherState& state)
{
    return labels(LauncherState::sectionCount, [&](int n) { return state.SectionNames[n]; });
}

QStringList entryLabels(const LauncherState& state, int section)
{
    return labels(LauncherState::entryCount, [&](int n) { return state.EntryComments[section][n]; });
}

// A loaded catalogue, a folder tree with the program's current directory in it, a second
// volume, and the dialog's controls once it is open.
struct Fixture
{
    explicit Fixture(StartFile startFile = StartFile::Catalogue) : start(startFile)
    {
        settings.write(startBytes(start));
        LoadLauncherState(launcherState());
        loaded = launcherState();
        if (start == StartFile::ReadOnlyCatalogue) // without its owner's write bit, read-only for root too
            QVERIFY(QFile::setPermissions(settings.filePath(), QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
        before = settings.read();
        stampBefore = test::fileStamp(settings.filePath());
        test::makeTree(scratch.root, {"work/", "work/SET1.LZH", "work/scene.cnf", "work/notes.txt", "work/run.exe*",
                                      "work/sub/", "work/sub/DEEP.CNF", "vol1/", "vol1/top.lzh"});
        mounts = std::make_unique<test::MountTable>("/dev/sdb1 " + QFile::encodeName(vol1()) + " vfat rw 0 0\n");
        current = std::make_unique<test::CurrentDirectory>(work());
    }

    // Opens the dialog on its own, as the main window's menu would but without its modal loop.
    void open()
    {
        owned = std::make_unique<RegistrationDialog>();
        dialog = owned.get();
        QVERIFY(test::showActive(dialog));
        waitFilled();
    }

    // Until the directory and file lists show every entry of their folders.
    void waitFilled() const { test::waitListsFilled(dialog); }

    QString work(const QString& relative = {}) const { return scratch.path("work") + relative; }
    QString vol1(const QString& relative = {}) const { return scratch.path("vol1") + relative; }
    QString placed(QString text) const { return text.replace("@", work()).replace("$", vol1()); }

    template <typename T>
    T* child(const char* name) const
    {
        return dialog->findChild<T*>(QLatin1String(name));
    }
    toolkit::DropDownList* combo(const QString& name) const { return dialog->findChild<toolkit::DropDownList*>(name); }
    QLineEdit* textBox(const QString& name) const { return dialog->findChild<QLineEdit*>(name); }
    toolkit::DriveList* drive1() const { return child<toolkit::DriveList>("Drive1"); }
    toolkit::DirectoryList* dir1() const { return child<toolkit::DirectoryList>("Dir1"); }
    toolkit::FileList* file1() const { return child<toolkit::FileList>("File1"); }
    QLabel* label1() const { return child<QLabel>("Label1"); }
    QPushButton* cancel() const { return child<QPushButton>("Command1"); }
    QPushButton* save() const { return child<QPushButton>("Command2"); }

    bool fileUntouched() const
    {
        return test::fileStamp(settings.filePath()) == stampBefore && settings.read() == before;
    }

    StartFile start;
    test::TemporarySettings settings;
    LauncherState loaded; // the tables as the main window loaded them
    QByteArray before;
    QString stampBefore;
    test::Scratch scratch;
    std::unique_ptr<test::MountTable> mounts;
    std::unique_ptr<test::CurrentDirectory> current;
    std::unique_ptr<RegistrationDialog> owned;
    QWidget* dialog = nullptr;
};

// Puts the text cursor at the end of a text box's text with a click, as a user does
// before typing more.
void clickToTheEnd(QLineEdit* box)
{
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(box->width() - 4, box->height() / 2));
    QVERIFY(box->hasFocus());
    QCOMPARE(box->cursorPosition(), box->text().size());
}

// Composes `preedit` with an input method and commits it as `commit`.
void compose(QLineEdit* box, const QString& preedit, const QString& commit)
{
    QInputMethodEvent composing(preedit, {});
    QApplication::sendEvent(box, &composing);
    QInputMethodEvent committing;
    committing.setCommitString(commit);
    QApplication::sendEvent(box, &committing);
}

// One user action of a scenario:
//   "section N" / "entry N"      picks item N (1-based) of Combo1 / Combo2
//   "type BOX TEXT"              clicks at the end of Text1 or Text2 and types TEXT
//   "ime BOX PREEDIT>COMMIT"     composes and commits Japanese there through an input method
//   "paste BOX TEXT"             puts TEXT on the clipboard and pastes it at the end there (Ctrl+V)
//   "backspace BOX"              one Backspace there
//   "enter BOX"                  Enter there
//   "file NAME" / "open NAME"    clicks a file in File1 / opens a folder in Dir1
//   "drive PATH"                 picks a drive in Drive1 ("$" the second volume)
//   "writable"                   gives the settings file its owner's write permission, and
//                                the user goes back to the dialog
//   "save" / "cancel" / "close"  clicks SAVE / CANCEL, closes from the title bar
//   "check WHAT=VALUE"           an expectation (see check()) at that point
void act(Fixture& fixture, const QString& step, const std::function<void(const QString&)>& check)
{
    const QString verb = step.section(' ', 0, 0);
    const QString what = step.section(' ', 1);
    if (verb == "section" || verb == "entry") {
        test::pickItem(fixture.combo(verb == "section" ? "Combo1" : "Combo2"), what.toInt() - 1);
    } else if (verb == "type") {
        QLineEdit* box = fixture.textBox(what.section(' ', 0, 0));
        clickToTheEnd(box);
        QTest::keyClicks(box, what.section(' ', 1));
    } else if (verb == "ime") {
        QLineEdit* box = fixture.textBox(what.section(' ', 0, 0));
        clickToTheEnd(box);
        const QString texts = what.section(' ', 1);
        compose(box, texts.section('>', 0, 0), texts.section('>', 1));
    } else if (verb == "paste") {
        QLineEdit* box = fixture.textBox(what.section(' ', 0, 0));
        clickToTheEnd(box);
        QGuiApplication::clipboard()->setText(what.section(' ', 1));
        QTest::keyClick(box, Qt::Key_V, Qt::ControlModifier);
    } else if (verb == "backspace") {
        QLineEdit* box = fixture.textBox(what);
        clickToTheEnd(box);
        QTest::keyClick(box, Qt::Key_Backspace);
    } else if (verb == "enter") {
        QLineEdit* box = fixture.textBox(what);
        clickToTheEnd(box);
        QTest::keyClick(box, Qt::Key_Return);
    } else if (verb == "file") {
        test::clickRow(fixture.file1(), what);
    } else if (verb == "open") {
        test::doubleClickRow(fixture.dir1(), what);
    } else if (verb == "drive") {
        test::pickItem(fixture.drive1(), fixture.drive1()->findText(fixture.placed(what)));
    } else if (verb == "writable") {
        QVERIFY(QFile::setPermissions(fixture.settings.filePath(), QFile::ReadOwner | QFile::WriteOwner));
        // Back in the dialog once the message box is gone, as a window manager makes it active
        // again, which the offscreen platform leaves undone.
        QVERIFY(test::showActive(fixture.dialog));
    } else if (verb == "save") {
        QTest::mouseClick(fixture.save(), Qt::LeftButton);
    } else if (verb == "cancel") {
        QTest::mouseClick(fixture.cancel(), Qt::LeftButton);
    } else if (verb == "close") {
        fixture.dialog->close();
    } else if (verb == "check") {
        check(what);
    } else {
        QFAIL(qPrintable("unknown step " + step));
    }
    // A SAVE's writes run on the settings writer; the next step comes once they are done.
    QVERIFY(test::waitForWindowWork());
}

// A cell of a catalogue table named as in "SectionNames[3]" or "EntryFiles[3][7]".
QString* tableCell(LauncherState& state, const QString& name)
{
    const QRegularExpressionMatch match =
        QRegularExpression(R"(^(SectionNames|EntryComments|EntryFiles)\[(\d+)\](?:\[(\d+)\])?$)").match(name);
    if (!match.hasMatch())
        return nullptr;
    const int section = match.captured(2).toInt();
    const int entry = match.captured(3).toInt();
    if (match.captured(1) == "SectionNames")
        return &state.SectionNames[section];
    return &(match.captured(1) == "EntryComments" ? state.EntryComments : state.EntryFiles)[section][entry];
}

// The table cell that the catalogue key `key` of settings section `section` loads into
// ("SEC3", "7b": "EntryFiles[3][7]"), or empty text for slot 0, which is never loaded.
QString catalogueCell(const QString& section, const QString& key)
{
    const int number = section.mid(3).toInt();
    if (number < 1)
        return {};
    if (key == "SECNAME")
        return QStringLiteral("SectionNames[%1]").arg(number);
    const int entry = key.chopped(1).toInt();
    if (entry < 1)
        return {};
    return QStringLiteral("%1[%2][%3]").arg(key.endsWith('a') ? "EntryComments" : "EntryFiles").arg(number).arg(entry);
}

// The first cell in which the tables of `actual` and `expected` differ, or empty text.
QString firstDifference(const LauncherState& actual, const LauncherState& expected)
{
    for (int section = 0; section <= LauncherState::sectionCount; ++section) {
        if (actual.SectionNames[section] != expected.SectionNames[section])
            return QStringLiteral("SectionNames[%1] is \"%2\", expected \"%3\"")
                .arg(section)
                .arg(actual.SectionNames[section], expected.SectionNames[section]);
        for (int entry = 0; entry <= LauncherState::entryCount; ++entry) {
            if (actual.EntryComments[section][entry] != expected.EntryComments[section][entry])
                return QStringLiteral("EntryComments[%1][%2] is \"%3\", expected \"%4\"")
                    .arg(section)
                    .arg(entry)
                    .arg(actual.EntryComments[section][entry], expected.EntryComments[section][entry]);
            if (actual.EntryFiles[section][entry] != expected.EntryFiles[section][entry])
                return QStringLiteral("EntryFiles[%1][%2] is \"%3\", expected \"%4\"")
                    .arg(section)
                    .arg(entry)
                    .arg(actual.EntryFiles[section][entry], expected.EntryFiles[section][entry]);
        }
    }
    return {};
}

// The outcome of a scenario, each item "WHAT=VALUE" ("@" the current directory, "$" the
// second volume):
//   SectionNames[N], EntryComments[N][M], EntryFiles[N][M]   a table cell now; every cell
//                                  not named must still hold what was loaded
//   CurrentDataFile, Label1, Text1, Text2, File1 (the selected file), Dir1 (its path)
//   Combo1, Combo2                 the selection index
//   Combo1 labels=loaded|now       all 20 labels, from the tables as loaded or as they are
//   Combo2 labels=loaded N|now N   all 50 labels, from section N's comments
//   Combo1[K]                      the label at position K
//   file SECn/KEY                  the value read back from the settings file, which the
//                                  next start loads into the key's cell (unless slot 0)
//   file tail                      the file is what it was with exactly this added
//   file                           the whole file, in its own encoding
//   restart CELL                   what the next start loads into a table cell
//                                  When no "file" item is given, the file must not have
//                                  been written at all; otherwise the next start loads
//                                  what was loaded first but for the cells named.
//   messages                       how many write failure messages were shown (none unless given)
//   dialog=closed                  (open unless given)
class Outcome
{
public:
    Outcome(Fixture& fixture, const test::MessageRecorder& recorder) : m_fixture(fixture), m_recorder(recorder)
    {
        m_expectedTables = fixture.loaded;
        m_expectedRestart = fixture.loaded;
    }

    void check(const QString& item)
    {
        const QString what = item.section('=', 0, 0);
        const QString value = m_fixture.placed(item.section('=', 1));
        LauncherState& state = launcherState();
        const Fixture& f = m_fixture;
        if (QString* cell = tableCell(state, what)) {
            QCOMPARE(*cell, value);
            *tableCell(m_expectedTables, what) = value;
        } else if (what == "CurrentDataFile") {
            QCOMPARE(state.CurrentDataFile, value);
        } else if (what == "Label1") {
            QCOMPARE(f.label1()->text(), value);
        } else if (what == "Text1" || what == "Text2") {
            QCOMPARE(f.textBox(what)->text(), value);
        } else if (what == "File1") {
            QCOMPARE(f.file1()->fileName(), value);
        } else if (what == "Dir1") {
            QCOMPARE(f.dir1()->path(), value);
        } else if (what == "Combo1" || what == "Combo2") {
            QCOMPARE(f.combo(what)->listIndex(), value.toInt());
        } else if (what == "Combo1 labels") {
            QCOMPARE(test::items(f.combo("Combo1")), sectionLabels(value == "loaded" ? f.loaded : state));
        } else if (what == "Combo2 labels") {
            const int section = value.section(' ', 1).toInt();
            QCOMPARE(test::items(f.combo("Combo2")),
                     entryLabels(value.startsWith("loaded") ? f.loaded : state, section));
        } else if (what.startsWith("Combo1[")) {
            QCOMPARE(f.combo("Combo1")->itemText(what.mid(7).chopped(1).toInt()), value);
        } else if (what == "file tail") {
            m_fileWritten = true;
            const QByteArray now = f.settings.read();
            QVERIFY(now.startsWith(f.before));
            QCOMPARE(QString::fromUtf8(now.mid(f.before.size())), value);
        } else if (what == "file") {
            m_fileWritten = true;
            const platform::TextEncoding encoding =
                f.start == StartFile::ShiftJis ? platform::TextEncoding::ShiftJis : platform::TextEncoding::Utf8;
            QCOMPARE(f.settings.read(), platform::encodeText(value, encoding).value());
        } else if (what.startsWith("file ")) {
            m_fileWritten = true;
            const QString section = what.mid(5).section('/', 0, 0);
            const QString key = what.section('/', 1);
            QCOMPARE(ReadSetting(section, key, "pvd.ini"), value);
            if (QString* cell = tableCell(m_expectedRestart, catalogueCell(section, key)))
                *cell = value;
        } else if (what.startsWith("restart ")) {
            QString* cell = tableCell(m_expectedRestart, what.mid(8));
            QVERIFY2(cell != nullptr, qPrintable(item));
            *cell = value;
        } else if (what == "messages") {
            m_expectedMessages = value.toInt();
        } else if (what == "dialog") {
            m_expectOpen = value != "closed";
        } else {
            QFAIL(qPrintable("unknown expectation " + item));
        }
    }

    // What holds whatever the scenario: the tables, the file and the dialog as expected.
    void checkTheRest()
    {
        QCOMPARE(firstDifference(launcherState(), m_expectedTables), QString());
        QCOMPARE(m_recorder.headlines(), QStringList(m_expectedMessages, writeFailed));
        QCOMPARE(m_fixture.dialog->isVisible(), m_expectOpen);
        if (!m_fileWritten) {
            QVERIFY(m_fixture.fileUntouched());
            return;
        }
        LauncherState restarted;
        LoadLauncherState(restarted);
        QCOMPARE(firstDifference(restarted, m_expectedRestart), QString());
    }

private:
    Fixture& m_fixture;
    const test::MessageRecorder& m_recorder;
    LauncherState m_expectedTables;
    LauncherState m_expectedRestart;
    bool m_fileWritten = false;
    int m_expectedMessages = 0;
    bool m_expectOpen = true;
};

} // namespace

Q_DECLARE_METATYPE(StartFile)

class TestRegistrationDialog : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void layoutAsDesigned();
    void tabOrderAndFirstFocus();
    void scenarios_data();
    void scenarios();
    void escapeDoesNothing();
    void mainWindowAfterTheDialog_data();
    void mainWindowAfterTheDialog();
    void currentDirectoryShownOverItsSubfolders();
};

void TestRegistrationDialog::initTestCase()
{
    setUpProgram(*qApp);
}

void TestRegistrationDialog::layoutAsDesigned()
{
    Fixture fixture;
    fixture.open();
    QWidget* dialog = fixture.dialog;
    QCOMPARE(dialog->objectName(), QStringLiteral("Form3"));
    QCOMPARE(dialog->windowTitle(), QStringLiteral("データの設定"));
    // The layout in twips: the client area and where it opens, then each control's left,
    // top, width and height.
    QCOMPARE(dialog->size(), test::twips(10050, 4650));
    QCOMPARE(dialog->pos(), test::twipsPosition(1005, 1845));
    test::verifyFixedFrame(dialog, false);
    test::verifyControls(dialog, {
                                     {"Command1", test::twips(8400, 3720, 1335, 735), 9.75, false},
                                     {"Drive1", test::twips(2280, 2760, 2175, 315), 9.75, false},
                                     {"Dir1", test::twips(2280, 3120, 2175, 1380), 9.75, false},
                                     {"File1", test::twips(120, 2760, 2055, 1785), 9.75, false},
                                     {"Label1", test::twips(120, 2400, 9855, 375), 9.75, false},
                                     {"Combo1", test::twips(120, 600, 9855, 300), 9.75, false},
                                     {"Combo2", test::twips(120, 1680, 9855, 300), 9.75, false},
                                     {"Label2", test::twips(120, 120, 2175, 255), 12, true},
                                     {"Label3", test::twips(120, 1080, 2175, 375), 12, true},
                                     {"Label4", test::twips(120, 2040, 2175, 375), 12, true},
                                     {"Command2", test::twips(8400, 2880, 1335, 735), 9.75, false},
                                     {"Text1", test::twips(1200, 120, 8775, 375), 9.75, false},
                                     {"Text2", test::twips(1200, 1080, 8775, 405), 9.75, false},
                                 });
    // Grey everywhere but in the text boxes, which keep the desktop's colours.
    for (const char* name : {"Command1", "Drive1", "Dir1", "File1", "Combo1", "Combo2", "Command2"}) {
        const QPalette palette = fixture.child<QWidget>(name)->palette();
        QCOMPARE(palette.color(QPalette::Window), QColor(192, 192, 192));
        QCOMPARE(palette.color(QPalette::Button), QColor(192, 192, 192));
        QCOMPARE(palette.color(QPalette::Base), QColor(192, 192, 192));
    }
    QCOMPARE(fixture.file1()->palette().color(QPalette::Text), QColor(0, 0, 0));
    for (const char* name : {"Text1", "Text2"}) {
        const QPalette palette = fixture.child<QWidget>(name)->palette();
        QCOMPARE(palette.color(QPalette::Base), QApplication::palette().color(QPalette::Base));
        QCOMPARE(palette.color(QPalette::Text), QApplication::palette().color(QPalette::Text));
        QVERIFY(palette.color(QPalette::Base) != QColor(192, 192, 192));
    }
    // The text boxes lie over the headings' right-hand parts; the headings stay readable.
    for (const auto& [heading, box] : {std::pair{"Label2", "Text1"}, std::pair{"Label3", "Text2"}}) {
        auto* label = fixture.child<QLabel>(heading);
        const QList<QObject*> order = dialog->children();
        QVERIFY(order.indexOf(fixture.child<QWidget>(box)) > order.indexOf(label)); // drawn above
        QVERIFY(label->fontMetrics().horizontalAdvance(label->text()) <= fixture.child<QWidget>(box)->x() - label->x());
    }
    QCOMPARE(fixture.child<QLabel>("Label2")->text(), QStringLiteral("SECTION"));
    QCOMPARE(fixture.child<QLabel>("Label3")->text(), QStringLiteral("COMMENT"));
    QCOMPARE(fixture.child<QLabel>("Label4")->text(), QStringLiteral("PATH"));
    QCOMPARE(fixture.cancel()->text(), QStringLiteral("CANCEL"));
    QCOMPARE(fixture.save()->text(), QStringLiteral("SAVE"));
    // SAVE is the default button, for Enter wherever the focus is not on a button.
    fixture.textBox("Text1")->setFocus();
    QTRY_VERIFY(fixture.textBox("Text1")->hasFocus());
    QVERIFY(fixture.save()->isDefault());
    QVERIFY(!fixture.cancel()->isDefault());
    QCOMPARE(fixture.file1()->pattern(), QStringLiteral("*.cnf;*.lzh"));
    QVERIFY(!fixture.file1()->executablesOffered());
    QCOMPARE(test::shownTexts(fixture.file1()), (QStringList{"scene.cnf", "SET1.LZH"}));
    QVERIFY(!fixture.combo("Combo1")->isEditable());
    QVERIFY(!fixture.combo("Combo2")->isEditable());
    for (const char* name : {"Label1", "Label2", "Label3", "Label4"})
        QCOMPARE(fixture.child<QLabel>(name)->focusPolicy(), Qt::NoFocus);
}

void TestRegistrationDialog::tabOrderAndFirstFocus()
{
    Fixture fixture;
    fixture.open();
    QTRY_VERIFY(fixture.cancel()->hasFocus());
    QStringList order;
    for (int step = 0; step < 10; ++step) {
        order << QApplication::focusWidget()->objectName();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    }
    QCOMPARE(order, (QStringList{"Command1", "Drive1", "Dir1", "File1", "Combo1", "Combo2", "Command2", "Text1",
                                 "Text2", "Command1"}));
}

void TestRegistrationDialog::scenarios_data()
{
    // clang-format off
    QTest::addColumn<StartFile>("start");
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QStringList>("outcome");
    const StartFile catalogue = StartFile::Catalogue;

    QTest::newRow("load: every label, nothing chosen, empty boxes, the current directory")
        << catalogue << QStringList{}
        << QStringList{"Combo1 labels=loaded",
                       "Combo2 labels=loaded 1",
                       "Combo1=-1",
                       "Combo2=-1",
                       "Text1=",
                       "Text2=",
                       "CurrentDataFile=@/",
                       "Label1=@/",
                       "Dir1=@",
                       "File1="};
    QTest::newRow("CANCEL at once closes, writes nothing and keeps the current directory")
        << catalogue << QStringList{"cancel"} << QStringList{"dialog=closed", "CurrentDataFile=@/"};
    QTest::newRow("title bar Close after edits acts as CANCEL: nothing written, nothing put back")
        << catalogue << QStringList{"section 3", "type Text1 X", "entry 7", "file SET1.LZH", "close"}
        << QStringList{"dialog=closed", "SectionNames[3]=name 3X", "EntryFiles[3][7]=@/SET1.LZH",
                       "CurrentDataFile=@/SET1.LZH"};
    QTest::newRow("section 3: its name, its comments, no entry chosen, the comment box as it was")
        << catalogue << QStringList{"entry 2", "type Text2 kept", "section 3"}
        << QStringList{"Text1=name 3",           "Combo1=2",           "Combo2=-1",
                       "Combo2 labels=loaded 3", "Text2=kept",         "EntryComments[0][2]=kept",
                       "Combo1 labels=loaded",   "CurrentDataFile=@/", "Label1=@/"};
    QTest::newRow("typing in the name box follows each keystroke, the label stays")
        << catalogue << QStringList{"section 3",
                                    "type Text1 a",
                                    "check SectionNames[3]=name 3a",
                                    "type Text1 bc",
                                    "check SectionNames[3]=name 3abc",
                                    "backspace Text1"}
        << QStringList{"SectionNames[3]=name 3ab", "Text1=name 3ab", "Combo1[2]=3:name 3", "Combo1 labels=loaded"};
    QTest::newRow("Japanese committed by an input method reaches the tables as shown")
        << catalogue << QStringList{"section 3", "ime Text1 だいさん>第三", "entry 7", "ime Text2 にほん>日本語"}
        << QStringList{"SectionNames[3]=name 3第三", "Text1=name 3第三", "EntryComments[3][7]=comment 3-7日本語",
                       "Text2=comment 3-7日本語"};
    QTest::newRow("line breaks pasted into both boxes arrive as blanks, and SAVE writes what they show")
        << catalogue << QStringList{"section 3", "paste Text1 \r\nnew\nname", "entry 7",
                                    "paste Text2 one\r\ntwo\nthree\rfour", "save"}
        << QStringList{"SectionNames[3]=name 3 new name", "EntryComments[3][7]=comment 3-7one two three four",
                       "file SEC3/SECNAME=name 3 new name", "file SEC3/7a=comment 3-7one two three four",
                       "file SEC3/7b=/data/3/7.lzh", "Combo1[2]=3:name 3 new name", "Combo1=-1", "Combo2=-1"};
    QTest::newRow("section, entry, file, SAVE: three keys of a new section in order, lists refilled")
        << StartFile::CatalogueWithoutSection3
        << QStringList{"section 3", "type Text1 Third", "entry 7", "type Text2 seventh", "file SET1.LZH", "save"}
        << QStringList{"file tail=\n[SEC3]\nSECNAME=Third\n7a=seventh\n7b=@/SET1.LZH\n",
                       "file SEC3/SECNAME=Third",
                       "file SEC3/7a=seventh",
                       "file SEC3/7b=@/SET1.LZH",
                       "SectionNames[3]=Third",
                       "EntryComments[3][7]=seventh",
                       "EntryFiles[3][7]=@/SET1.LZH",
                       "Combo1=-1",
                       "Combo2=-1",
                       "Combo1 labels=now",
                       "Combo1[2]=3:Third",
                       "Combo2 labels=now 3",
                       "Text1=Third",
                       "Text2=seventh",
                       "CurrentDataFile=@/SET1.LZH",
                       "Label1=@/SET1.LZH",
                       "File1=SET1.LZH"};
    QTest::newRow("SAVE of an existing entry replaces its values")
        << catalogue << QStringList{"section 3", "entry 7", "file scene.cnf", "save"}
        << QStringList{"file SEC3/SECNAME=name 3",
                       "file SEC3/7a=comment 3-7",
                       "file SEC3/7b=@/scene.cnf",
                       "EntryFiles[3][7]=@/scene.cnf",
                       "Combo1=-1",
                       "Combo2=-1",
                       "Combo2 labels=now 3"};
    QTest::newRow("after SAVE typing goes to slot 0 and a second SAVE writes SEC0")
        << catalogue
        << QStringList{"section 3", "entry 7", "save", "type Text1 !", "check SectionNames[0]=name 3!", "save"}
        << QStringList{"SectionNames[0]=name 3!",
                       "file SEC0/SECNAME=name 3!",
                       "file SEC0/0a=",
                       "file SEC0/0b=",
                       "file SEC3/7a=comment 3-7",
                       "Combo1=-1",
                       "Combo2=-1",
                       "Combo2 labels=now 0",
                       "Combo1 labels=now"};
    QTest::newRow("an entry picked right after opening shows slot 0, not the listed comment")
        << catalogue << QStringList{"entry 4", "check Text2=", "type Text2 zero", "entry 5", "check Text2=", "entry 4"}
        << QStringList{"Text2=zero", "EntryComments[0][4]=zero", "Combo2=3", "Combo1=-1", "Combo2 labels=loaded 1"};
    QTest::newRow("section 3, entry 7, then section 4: the comment box writes EntryComments[4][0]")
        << catalogue << QStringList{"section 3", "entry 7", "section 4", "type Text2 +"}
        << QStringList{"EntryComments[4][0]=comment 3-7+", "Text2=comment 3-7+", "Text1=name 4", "Combo2=-1",
                       "Combo2 labels=loaded 4"};
    QTest::newRow("a directory opened after a file click: the path changes, the entry keeps its file")
        << catalogue << QStringList{"section 3", "entry 7", "file SET1.LZH", "open sub"}
        << QStringList{"EntryFiles[3][7]=@/SET1.LZH", "CurrentDataFile=@/sub/", "Label1=@/sub/", "File1="};
    QTest::newRow("a drive picked after a file click: the path changes, the entry keeps its file")
        << catalogue << QStringList{"section 3", "entry 7", "file SET1.LZH", "drive $"}
        << QStringList{"EntryFiles[3][7]=@/SET1.LZH", "CurrentDataFile=$/", "Label1=$/", "Dir1=$"};
    QTest::newRow("a file on the second drive after coming back to the first drive")
        << catalogue << QStringList{"drive $", "section 2", "entry 9", "file top.lzh", "drive /"}
        << QStringList{"EntryFiles[2][9]=$/top.lzh", "CurrentDataFile=@/", "Label1=@/", "Dir1=@"};
    QTest::newRow("a file clicked again, already highlighted, for another entry: that entry takes it too")
        << catalogue
        << QStringList{"section 3", "entry 7", "file SET1.LZH", "entry 8", "file SET1.LZH", "save"}
        << QStringList{"EntryFiles[3][7]=@/SET1.LZH",
                       "EntryFiles[3][8]=@/SET1.LZH",
                       "file SEC3/SECNAME=name 3",
                       "file SEC3/8a=comment 3-8",
                       "file SEC3/8b=@/SET1.LZH",
                       "File1=SET1.LZH"};
    QTest::newRow("a file clicked with nothing chosen goes to slot 0")
        << catalogue << QStringList{"open sub", "file DEEP.CNF"}
        << QStringList{"EntryFiles[0][0]=@/sub/DEEP.CNF", "CurrentDataFile=@/sub/DEEP.CNF"};
    QTest::newRow("an entry's data file is shown nowhere")
        << catalogue << QStringList{"section 3", "entry 7"}
        << QStringList{"Text1=name 3", "Text2=comment 3-7", "Label1=@/", "CurrentDataFile=@/", "Dir1=@", "File1="};
    QTest::newRow("two sections edited, one SAVE: only the one chosen is written")
        << catalogue << QStringList{"section 3", "type Text1 X", "section 5", "type Text1 Y", "save"}
        << QStringList{"SectionNames[3]=name 3X",  "SectionNames[5]=name 5Y", "file SEC5/SECNAME=name 5Y",
                       "file SEC3/SECNAME=name 3", "file SEC5/0a=",           "file SEC5/0b=",
                       "Combo1[2]=3:name 3X",      "Combo1[4]=5:name 5Y",     "Combo2 labels=now 5"};
    QTest::newRow("Enter in the comment box saves and the dialog stays open")
        << catalogue << QStringList{"section 3", "entry 7", "type Text2 !", "enter Text2"}
        << QStringList{"EntryComments[3][7]=comment 3-7!", "file SEC3/7a=comment 3-7!", "Combo1=-1", "Combo2=-1",
                       "Combo2 labels=now 3"};
    QTest::newRow("Enter in the name box saves") << catalogue << QStringList{"section 3", "type Text1 !", "enter Text1"}
                                                 << QStringList{"SectionNames[3]=name 3!", "file SEC3/SECNAME=name 3!",
                                                                "file SEC3/0a=", "Combo1[2]=3:name 3!", "Combo1=-1"};
    QTest::newRow("a failed SAVE: one message, the tables kept, section and entry still chosen")
        << StartFile::ReadOnlyCatalogue
        << QStringList{"section 3", "type Text1 X", "entry 7", "type Text2 Y", "file SET1.LZH", "save"}
        << QStringList{"messages=1",
                       "SectionNames[3]=name 3X",
                       "EntryComments[3][7]=comment 3-7Y",
                       "EntryFiles[3][7]=@/SET1.LZH",
                       "Combo1=2",
                       "Combo2=6",
                       "Combo1 labels=loaded",
                       "Combo2 labels=loaded 3",
                       "Text1=name 3X",
                       "Text2=comment 3-7Y"};
    QTest::newRow("a failed SAVE, the file made writable, SAVE again: the entry shown is written")
        << StartFile::ReadOnlyCatalogue
        << QStringList{"section 3", "type Text1 X", "entry 7", "type Text2 Y", "file SET1.LZH", "save",
                       "writable", "type Text2 Z", "save"}
        << QStringList{"messages=1",
                       "SectionNames[3]=name 3X",
                       "EntryComments[3][7]=comment 3-7YZ",
                       "EntryFiles[3][7]=@/SET1.LZH",
                       "file SEC3/SECNAME=name 3X",
                       "file SEC3/7a=comment 3-7YZ",
                       "file SEC3/7b=@/SET1.LZH",
                       "Combo1=-1",
                       "Combo2=-1",
                       "Combo1 labels=now",
                       "Combo2 labels=now 3"};
    QTest::newRow("SAVE into a Shift-JIS file keeps Shift-JIS and CR LF")
        << StartFile::ShiftJis << QStringList{"section 1", "entry 1", "ime Text2 ついか>追加", "file SET1.LZH", "save"}
        << QStringList{"Text1=画像データ",
                       "EntryComments[1][1]=表示テスト追加",
                       "EntryFiles[1][1]=@/SET1.LZH",
                       "file=[DOLVU]\r\nPATH=C:\\DOLVU\\DOLVU.EXE\r\n[SEC1]\r\nSECNAME=画像データ\r\n"
                       "1a=表示テスト追加\r\n1b=@/SET1.LZH\r\n[SEC2]\r\nSECNAME=ソフト\r\n",
                       "file SEC1/1a=表示テスト追加",
                       "file SEC1/1b=@/SET1.LZH",
                       "Combo1[0]=1:画像データ",
                       "Combo2 labels=now 1"};
    // clang-format on
}

void TestRegistrationDialog::scenarios()
{
    QFETCH(StartFile, start);
    QFETCH(QStringList, steps);
    QFETCH(QStringList, outcome);
    Fixture fixture(start);
    test::MessageRecorder recorder;
    Outcome expected(fixture, recorder);
    fixture.open();
    for (const QString& step : steps) {
        act(fixture, step, [&](const QString& item) { expected.check(item); });
        if (QTest::currentTestFailed())
            QFAIL(qPrintable("at step " + step));
    }
    for (const QString& item : outcome) {
        expected.check(item);
        if (QTest::currentTestFailed())
            QFAIL(qPrintable("at " + item));
    }
    expected.checkTheRest();
}

void TestRegistrationDialog::escapeDoesNothing()
{
    Fixture fixture;
    fixture.open();
    test::pickItem(fixture.combo("Combo1"), 2);
    for (const char* name : {"Text1", "Command1", "File1"}) {
        QWidget* widget = fixture.child<QWidget>(name);
        widget->setFocus();
        QTest::keyClick(widget, Qt::Key_Escape);
        QVERIFY(fixture.dialog->isVisible());
    }
    QCOMPARE(fixture.textBox("Text1")->text(), QStringLiteral("name 3"));
    QVERIFY(fixture.fileUntouched());
}

void TestRegistrationDialog::mainWindowAfterTheDialog_data()
{
    // clang-format off
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QString>("sectionLabel"); // one label of the rebuilt section list, "position=label"
    QTest::addColumn<QString>("executed");     // what EXECUTE hands to the viewer afterwards
    QTest::newRow("CANCEL at once") << QStringList{"cancel"} << "2=3:name 3"
                                    << "@/";
    QTest::newRow("unsaved edits, a file, then the title bar's Close")
        << QStringList{"section 3", "type Text1 X", "entry 7", "type Text2 Y", "file SET1.LZH", "close"}
        << "2=3:name 3X"
        << "@/SET1.LZH";
    QTest::newRow("SAVE, a directory opened, then CANCEL")
        << QStringList{"section 2", "type Text1 Z", "entry 1", "file scene.cnf", "save", "open sub", "cancel"}
        << "1=2:name 2Z"
        << "@/sub/";
    // clang-format on
}

void TestRegistrationDialog::mainWindowAfterTheDialog()
{
    QFETCH(QStringList, steps);
    QFETCH(QString, sectionLabel);
    QFETCH(QString, executed);
    Fixture fixture;
    launcherState() = LauncherState{};
    MainWindow window;
    QVERIFY(test::showActive(&window));
    const QString record = fixture.settings.root() + "/record";
    test::ScopedEnvironment recording("PVD_RECORDING_FILE", QFile::encodeName(record));
    launcherState().ViewerPath = test::recordingViewer();
    auto* sections = window.findChild<toolkit::DropDownList*>("Combo1");
    auto* entries = window.findChild<toolkit::DropDownList*>("Combo2");
    auto* pathDisplay = window.findChild<QLabel*>("Label4");
    test::pickItem(sections, 1); // section 2, entry 1
    QCOMPARE(pathDisplay->text(), QStringLiteral("/data/2/1.lzh"));

    test::onNextModal([&](QWidget* modal) {
        QCOMPARE(modal->objectName(), QStringLiteral("Form3"));
        fixture.dialog = modal;
        for (const QString& step : steps)
            act(fixture, step, [](const QString&) {});
    });
    QTest::keyClick(&window, Qt::Key_K, Qt::ControlModifier);
    QVERIFY(test::modalActionsDone());
    QVERIFY(QApplication::activeModalWidget() == nullptr);
    fixture.dialog = nullptr; // gone with its modal showing

    // Both lists rebuilt from the tables as the dialog left them, nothing chosen, the path
    // display as it was, while EXECUTE uses the dialog's last path.
    QCOMPARE(test::items(sections), sectionLabels(launcherState()));
    QCOMPARE(sections->itemText(sectionLabel.section('=', 0, 0).toInt()), sectionLabel.section('=', 1));
    QCOMPARE(test::items(entries), entryLabels(launcherState(), 1));
    QCOMPARE(sections->listIndex(), -1);
    QCOMPARE(entries->listIndex(), -1);
    QCOMPARE(pathDisplay->text(), QStringLiteral("/data/2/1.lzh"));
    QCOMPARE(launcherState().CurrentDataFile, fixture.placed(executed));

    QTest::mouseClick(window.findChild<QPushButton*>("Command1"), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(record), test::eventWaitMs);
    const test::ViewerRecord started = test::readViewerRecord(record);
    QVERIFY(started.valid);
    QCOMPARE(started.programName, QFile::encodeName(test::recordingViewer()));
    QCOMPARE(started.arguments, QList<QByteArray>{QFile::encodeName(fixture.placed(executed))});
}

// Opened in a folder deep down, its chain more than the directory list shows at once, with
// 30 subfolders: the list shows it under its parent, its first subfolders under it.
void TestRegistrationDialog::currentDirectoryShownOverItsSubfolders()
{
    Fixture fixture;
    QStringList subfolders;
    for (int i = 1; i <= 30; ++i)
        subfolders << QString("work/deep/a/b/c/d/s%1/").arg(i, 2, 10, QChar('0'));
    test::makeTree(fixture.scratch.root, subfolders);
    const test::CurrentDirectory current(fixture.work("/deep/a/b/c/d"));
    fixture.open();
    QCOMPARE(fixture.dir1()->currentIndex(), test::rowNamed(fixture.dir1(), "d"));
    QVERIFY(test::rowsShownWhole(fixture.dir1()).contains(test::rowNamed(fixture.dir1(), "s01").row()));
    QVERIFY(test::currentRowUnderItsParent(fixture.dir1()));
}

QTEST_MAIN(TestRegistrationDialog)
#include "test_registration_dialog.moc"
