// What the eye meets beyond the layouts: message boxes in the forms' grey, without an icon
// on OK, centred on the window they belong to with no window manager to place them, and
// closed drop-down lists drawn flat in their window's grey.
#include "test_support.h"

#include "dialogs/registration_dialog.h"
#include "main_window/main_window.h"
#include "program/application_setup.h"
#include "toolkit/drop_down_list.h"
#include "toolkit/message_box.h"
#include "toolkit/path_label.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>

namespace {

// What an open message box looked like.
struct SeenBox
{
    // Stays false when no message box was the active modal widget; tests check it before they
    // trust the other fields.
    bool seen = false;
    QRect frame;
    QColor window;
    QColor button;
    // Starts as true, the failing value, so only a box really looked at can pass the icon check.
    bool okHasIcon = true;
    QString text;
};

// Shows a message box of `type` over the active window and records it as it stands open.
SeenBox showAndLook(int type)
{
    SeenBox seen;
    // A zero timer fires only once an event loop runs, so it is queued before the call that opens
    // the box and does its work while that box is open. The lambda writes to the local record by
    // reference and so must run before this function returns.
    QTimer::singleShot(0, qApp, [&seen] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr)
            return;
        // Processes events until the box is on screen, because its frame is not settled before
        // that.
        QTRY_VERIFY(box->isVisible());
        seen.seen = true;
        seen.frame = box->frameGeometry();
        seen.window = box->palette().color(QPalette::Window);
        seen.button = box->button(QMessageBox::Ok)->palette().color(QPalette::Button);
        seen.okHasIcon = !box->button(QMessageBox::Ok)->icon().isNull();
        seen.text = box->text();
        // The click dismisses the box, so it comes after everything has been read from it.
        box->button(QMessageBox::Ok)->click();
    });
    toolkit::messageBox(QStringLiteral("DOLVU.EXEがみつかりません。 正しく設定してください。"), type);
    return seen;
}

} // namespace

// Each test builds its own MainWindow, while the settings and the program setup are shared by the
// whole run. The message box tests go through showAndLook, which opens a box, records it and
// closes it; the others check an elided string or the pixels of a grabbed widget.
class TestFormLook : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void messageBoxIsCentredOnItsWindow_data();
    void messageBoxIsCentredOnItsWindow();
    void messageBoxStaysOnTheScreen();
    void pathElidedToWidth_data();
    void pathElidedToWidth();
    void closedDropDownListIsFlatGrey_data();
    void closedDropDownListIsFlatGrey();

private:
    // A member, so it exists before initTestCase runs and lasts until the last test is done.
    test::TemporarySettings m_settings;
};

void TestFormLook::initTestCase()
{
    // Runs before the data functions too, so the font they measure with is the one the tests use.
    setUpProgram(*qApp);
}

void TestFormLook::messageBoxIsCentredOnItsWindow_data()
{
    QTest::addColumn<int>("type");
    QTest::addRow("plain message") << toolkit::plainMessage;
    QTest::addRow("exclamation message") << toolkit::exclamationMessage;
}

void TestFormLook::messageBoxIsCentredOnItsWindow()
{
    QFETCH(int, type);
    MainWindow window;
    QVERIFY(test::showActive(&window));

    const SeenBox box = showAndLook(type);
    QVERIFY(box.seen);
    QCOMPARE(box.text, QStringLiteral("DOLVU.EXEがみつかりません。 正しく設定してください。"));
    QCOMPARE(box.window, QColor(192, 192, 192));
    QCOMPARE(box.button, QColor(192, 192, 192));
    QVERIFY(!box.okHasIcon);
    const QPoint offset = box.frame.center() - window.frameGeometry().center();
    // One pixel of difference over both axes together is allowed, since whole-pixel centres round:
    // frames 101 and 200 pixels wide cannot share an exact centre. An offset of 1,0 passes and 1,1
    // fails.
    QVERIFY2(offset.manhattanLength() <= 1, qPrintable(QStringLiteral("%1,%2").arg(offset.x()).arg(offset.y())));
    // Centred on a window larger than itself, it leaves the menu bar uncovered.
    auto* menuBar = window.findChild<QWidget*>(QStringLiteral("menubar"));
    // QRect's bottom is its last row, so the box must start at least one row below the menu bar.
    QVERIFY(box.frame.top() > window.mapToGlobal(menuBar->geometry().bottomLeft()).y());
}

void TestFormLook::messageBoxStaysOnTheScreen()
{
    MainWindow window;
    window.show();
    // Puts the window's centre near the point 0,0. A window of 600 x 400 goes to -300,-200, where
    // a centred box of 300 x 100 would start at -150,-50, off a screen that begins at 0,0.
    window.move(-window.width() / 2, -window.height() / 2);
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    const SeenBox box = showAndLook(toolkit::plainMessage);
    QVERIFY(box.seen);
    QVERIFY(window.screen()->availableGeometry().contains(box.frame.topLeft()));
}

void TestFormLook::pathElidedToWidth_data()
{
    const QString path = QStringLiteral("/home/user/data sets/first/SET1.LZH");
    const QFontMetrics metrics(QApplication::font());
    // Widths are measured, not written as numbers, so the rows hold for whatever font the program
    // uses.
    const int whole = metrics.horizontalAdvance(path);
    const int fileName = metrics.horizontalAdvance(QStringLiteral("/SET1.LZH"));
    const int ellipsis = metrics.horizontalAdvance(QChar(0x2026));
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("width");
    QTest::addColumn<QString>("kept");  // the end that stays
    QTest::addColumn<QString>("start"); // the start that stays
    QTest::addColumn<bool>("elided");
    QTest::addRow("exactly as wide as the label") << path << whole << path << path << false;
    // A single missing pixel forces a cut, which must come out of the middle: both /home and the
    // file name stay.
    QTest::addRow("one pixel too wide") << path << whole - 1 << "/SET1.LZH"
                                        << "/home" << true;
    // The tightest width that still holds the whole file name: nothing of the folders is left
    // before it but the ellipsis.
    QTest::addRow("room for the file name and an ellipsis")
        << path << fileName + ellipsis << "/SET1.LZH" << QString(QChar(0x2026)) << true;
    // Here the file name itself is cut from its front, so its last letters remain.
    QTest::addRow("not even the file name fits") << path << fileName / 2 << "ZH" << QString(QChar(0x2026)) << true;
    // Backslashes must count as separators too. The width fits the drive, one folder and the file
    // name, but not the whole path.
    QTest::addRow("a Windows path") << QStringLiteral("C:\\DOLVU\\DATA SETS\\FIRST\\SET1.LZH")
                                    << metrics.horizontalAdvance(QStringLiteral("C:\\DOLVU\\SET1.LZH")) << "\\SET1.LZH"
                                    << "C:" << true;
    QTest::addRow("no folders") << QStringLiteral("a rather long file name.lzh") << ellipsis * 6 << ".lzh"
                                << QString(QChar(0x2026)) << true;
    // An empty path must come back unchanged, without an ellipsis, though there is room for one or
    // not.
    QTest::addRow("empty") << QString() << 10 << QString() << QString() << false;
}

void TestFormLook::pathElidedToWidth()
{
    QFETCH(QString, path);
    QFETCH(int, width);
    QFETCH(QString, kept);
    QFETCH(QString, start);
    QFETCH(bool, elided);
    const QFontMetrics metrics(QApplication::font());
    const QString shown = toolkit::PathLabel::elidedPath(path, metrics, width);
    QVERIFY2(shown.endsWith(kept), qPrintable(shown));
    QVERIFY2(shown.startsWith(start), qPrintable(shown));
    QCOMPARE(shown.contains(QChar(0x2026)), elided);
    // Together with the line above: an ellipsis appears exactly when the path was changed, so no
    // letters vanish unmarked and a path that fits is left alone.
    QCOMPARE(shown == path, !elided);
    QVERIFY2(metrics.horizontalAdvance(shown) <= width, qPrintable(shown));
}

void TestFormLook::closedDropDownListIsFlatGrey_data()
{
    QTest::addColumn<bool>("focused");
    QTest::addRow("without the focus") << false;
    QTest::addRow("with the focus") << true;
}

void TestFormLook::closedDropDownListIsFlatGrey()
{
    QFETCH(bool, focused);
    MainWindow window;
    QVERIFY(test::showActive(&window));
    auto* list = window.findChild<toolkit::DropDownList*>(QStringLiteral("Combo1"));
    if (focused) {
        list->setFocus();
        // Focus may arrive only after further events, so this waits for it rather than checking
        // once.
        QTRY_VERIFY(list->hasFocus());
    }
    QCOMPARE(list->listIndex(), -1); // nothing chosen: no text in the way
    // Without an alpha channel every pixel reads as opaque, as the QColor it is compared with is.
    const QImage picture = list->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const qreal ratio = picture.devicePixelRatio();
    // Down a column in the middle of the list, inside its outline: the window's grey only.
    const int x = picture.width() / 2;
    // The picture is in device pixels, so the three pixels skipped at each end are scaled. At a
    // ratio of 1.5, a picture 30 rows high skips 4 at each end (4.5 cut to 4) and checks rows 4 to
    // 25.
    for (int y = static_cast<int>(3 * ratio); y < picture.height() - static_cast<int>(3 * ratio); ++y)
        QVERIFY2(picture.pixelColor(x, y) == QColor(192, 192, 192),
                 qPrintable(QStringLiteral("row %1: %2").arg(y).arg(picture.pixelColor(x, y).name())));
}

QTEST_MAIN(TestFormLook)
#include "test_form_look.moc"
