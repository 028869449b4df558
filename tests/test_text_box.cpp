// A one-line text box (toolkit::holdOneLine) on a real line edit: what reaches it with line
// breaks, pasted, inserted or set by the program, and where the cursor ends up.
#include "toolkit/text_box.h"

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

// Puts texts with line breaks into a QLineEdit prepared by toolkit::holdOneLine and checks what
// the box then holds and reports. The first test is a table: a row gives the box's text and
// cursor, the arriving text, the way it arrives, and the text and cursor expected after. The
// second test counts the textChanged and textEdited signals, so that a listener is shown to get
// the finished line and no raw text before it.
class TestTextBox : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void lineBreaksArriveAsBlanks_data();
    void lineBreaksArriveAsBlanks();
    void changeReportsOnlyTheOneLine();
};

void TestTextBox::lineBreaksArriveAsBlanks_data()
{
    // clang-format off
    QTest::addColumn<QString>("before");  // the box's text, the cursor at `at`
    QTest::addColumn<int>("at");
    QTest::addColumn<QString>("arriving");
    QTest::addColumn<QString>("how");     // "paste", "insert" or "set" (the whole text)
    QTest::addColumn<QString>("after");
    QTest::addColumn<int>("cursor");
    QTest::newRow("CR LF pasted at the end: one blank")        << "ab" << 2 << "\r\ncd"       << "paste"  << "ab cd"    << 5;
    QTest::newRow("LF and CR alone: one blank each")           << "ab" << 2 << "c\nd\re"      << "paste"  << "abc d e"  << 7;
    // The three units "b\r\nc" shrink to "b c", so the cursor goes from 1 to 1 + 3 = 4.
    QTest::newRow("CR LF pasted in the middle, cursor after")  << "ad" << 1 << "b\r\nc"       << "paste"  << "ab cd"    << 4;
    QTest::newRow("two CR LF in a row: two blanks")            << ""   << 0 << "a\r\n\r\nb"   << "paste"  << "a  b"     << 4;
    QTest::newRow("LF CR is two line breaks")                  << ""   << 0 << "a\n\rb"       << "paste"  << "a  b"     << 4;
    QTest::newRow("a trailing line break stays a blank")       << "x"  << 1 << "y\r\n"        << "insert" << "xy "      << 3;
    QTest::newRow("text without line breaks as it came")       << "ab" << 1 << "日本\t語"       << "insert" << "a日本\t語b" << 5;
    QTest::newRow("set by the program")                        << "ab" << 2 << "one\r\ntwo\n" << "set"    << "one two " << 8;
    // clang-format on
}

void TestTextBox::lineBreaksArriveAsBlanks()
{
    QFETCH(QString, before);
    QFETCH(int, at);
    QFETCH(QString, arriving);
    QFETCH(QString, how);
    QFETCH(QString, after);
    QFETCH(int, cursor);
    QLineEdit box;
    toolkit::holdOneLine(&box);
    box.setText(before);
    box.setCursorPosition(at);
    if (how == "paste") {
        QGuiApplication::clipboard()->setText(arriving);
        box.paste();
    } else if (how == "insert") {
        box.insert(arriving);
    } else {
        // setText replaces everything, so the row's start has no part in the result: "one two " is
        // 8 long and the cursor stands at its end.
        box.setText(arriving);
    }
    QCOMPARE(box.text(), after);
    QCOMPARE(box.cursorPosition(), cursor);
    QVERIFY(box.hasAcceptableInput());
}

void TestTextBox::changeReportsOnlyTheOneLine()
{
    QLineEdit box;
    toolkit::holdOneLine(&box);
    QSignalSpy changes(&box, &QLineEdit::textChanged);
    QSignalSpy edits(&box, &QLineEdit::textEdited);
    box.setText(QStringLiteral("a\nb"));
    QGuiApplication::clipboard()->setText(QStringLiteral("\r\nc"));
    box.paste();
    // One signal per change: a box that took the raw text first and corrected it afterwards would
    // report more than two.
    QCOMPARE(changes.size(), 2);
    QCOMPARE(changes.at(0).at(0).toString(), QStringLiteral("a b"));
    QCOMPARE(changes.at(1).at(0).toString(), QStringLiteral("a b c"));
    // QLineEdit sends textEdited for the paste but not for setText.
    QCOMPARE(edits.size(), 1);
    QCOMPARE(edits.at(0).at(0).toString(), QStringLiteral("a b c"));
}

QTEST_MAIN(TestTextBox)
#include "test_text_box.moc"
