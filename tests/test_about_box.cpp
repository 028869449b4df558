// The About box, Form4: its layout, the eight-frame animation and FrameCounter across
// openings, and closing it. Ticks are driven through Timer1's own timeout so that no test
// depends on how fast the machine is; one test lets the real timer run.
#include "test_support.h"

#include "dialogs/about_box.h"
#include "main_window/main_window.h"
#include "program/application_setup.h"
#include "toolkit/image.h"

#include <QAction>
#include <QApplication>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <array>

namespace {

// The expected picture comes straight from the resource. Both sides of a comparison are converted
// to Format_RGB32, so that only the pixels count, not the format a pixmap happens to keep.
QImage frameImage(int frame)
{
    return QImage(QStringLiteral(":/artwork/frame%1.bmp").arg(frame)).convertToFormat(QImage::Format_RGB32);
}

// Null when the box has no child of that name and type. The helpers below use the result at once,
// so the names they build must match the box's object names.
template <typename T>
T* control(QWidget* box, const QString& name)
{
    return box->findChild<T*>(name);
}

toolkit::Image* display(QWidget* box)
{
    return control<toolkit::Image>(box, QStringLiteral("Image1"));
}

// Image1 is the display, so the holders are numbered one higher than their frames: frame 1 is in
// Image2, frame 8 in Image9.
toolkit::Image* holder(QWidget* box, int frame)
{
    return control<toolkit::Image>(box, QStringLiteral("Image%1").arg(frame + 1));
}

QTimer* timer1(QWidget* box)
{
    return box->findChild<QTimer*>(QStringLiteral("Timer1"));
}

// Emits the timer's signal as a direct call, so the display can be read as soon as this returns,
// and the timer need not be running or due.
void tick(QWidget* box)
{
    QVERIFY(QMetaObject::invokeMethod(timer1(box), "timeout", Qt::DirectConnection));
}

// The frame the display shows: 0 for none, -1 for a picture that no frame holder holds.
// A picture handed over from a holder is that holder's own, not a copy.
int shownFrame(QWidget* box)
{
    const QPixmap shown = display(box)->picture();
    if (shown.isNull())
        return 0;
    // Comparing cache keys is enough: copies of a QPixmap share one key, while a pixmap built anew
    // from the same image has another and ends as -1.
    for (int frame = 1; frame <= 8; ++frame)
        if (shown.cacheKey() == holder(box, frame)->picture().cacheKey())
            return frame;
    return -1;
}

// Ticks until the display shows `frame`; at most one cycle.
void tickUntil(QWidget* box, int frame)
{
    // Looks before it ticks, so a display already on the frame gets no tick. From an empty
    // display, eight ticks reach whichever frame is wanted, wherever the count stands.
    for (int ticks = 0; ticks < 8 && shownFrame(box) != frame; ++ticks)
        tick(box);
    // A failed check returns from this helper only. The calling test is marked as failed but goes
    // on.
    QCOMPARE(shownFrame(box), frame);
}

} // namespace

// The count of frames outlives each box, so the tests influence one another through it. Apart from
// the first, they either read the frame shown or tick to the one they need, and must not assume
// where the cycle begins.
class TestAboutBox : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    // First, while FrameCounter still has the value it has at start-up.
    void firstOpeningShowsNothingThenFramesOneToEightInTurn();
    void layoutAsDesigned_data();
    void layoutAsDesigned();
    void windowAndLogo();
    void holdersHoldTheFramesAndAreNeverSeen();
    void frameIsShownAtItsOwnSizeFromTheDisplaysCorner();
    void nextOpeningGoesOnAfterTheLastFrameShown_data();
    void nextOpeningGoesOnAfterTheLastFrameShown();
    void closing_data();
    void closing();
    void realTimerShowsOneFramePerTick();
    void helpMenuOpensTheBoxAndTheMainWindowShowsTheIcon();
};

// Runs once before the tests. Qt Test then calls the slots in the order of their declaration,
// which is what keeps the first opening first.
void TestAboutBox::initTestCase()
{
    setUpProgram(*qApp);
}

void TestAboutBox::firstOpeningShowsNothingThenFramesOneToEightInTurn()
{
    AboutBox box;
    box.show();
    QCOMPARE(shownFrame(&box), 0);
    QVERIFY(timer1(&box)->isActive());
    QCOMPARE(timer1(&box)->interval(), 100);

    QList<int> shown;
    // Seventeen ticks are two whole cycles and one more, so the step from frame 8 back to 1 is met
    // twice.
    for (int ticks = 0; ticks < 17; ++ticks) {
        tick(&box);
        shown << shownFrame(&box);
    }
    QCOMPARE(shown, (QList<int>{1, 2, 3, 4, 5, 6, 7, 8, 1, 2, 3, 4, 5, 6, 7, 8, 1}));
}

void TestAboutBox::layoutAsDesigned_data()
{
    // clang-format off
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("twips");
    QTest::addRow("Command1") << "Command1" << QRect(3720, 840, 1215, 495);
    QTest::addRow("Image1") << "Image1" << QRect(120, 120, 3405, 735);
    QTest::addRow("Picture1") << "Picture1" << QRect(120, 960, 1815, 375);
    // The holders start at 1680 / 15 = 112 or 2160 / 15 = 144 pixels, below the client area's 1410
    // / 15 = 94. They overlap one another, which does not matter as long as they stay outside it.
    QTest::addRow("Image2") << "Image2" << QRect(240, 1680, 2625, 750);
    QTest::addRow("Image3") << "Image3" << QRect(1320, 1680, 2625, 750);
    QTest::addRow("Image4") << "Image4" << QRect(2400, 1680, 2625, 750);
    QTest::addRow("Image5") << "Image5" << QRect(3600, 1680, 2625, 750);
    QTest::addRow("Image6") << "Image6" << QRect(4680, 1680, 2625, 750);
    QTest::addRow("Image7") << "Image7" << QRect(240, 2160, 2625, 750);
    QTest::addRow("Image8") << "Image8" << QRect(1320, 2160, 2625, 750);
    QTest::addRow("Image9") << "Image9" << QRect(2400, 2160, 2625, 750);
    // clang-format on
}

void TestAboutBox::layoutAsDesigned()
{
    QFETCH(QString, name);
    QFETCH(QRect, twips);
    AboutBox box;
    QWidget* widget = control<QWidget>(&box, name);
    QVERIFY(widget != nullptr);
    // There are 15 twips to a pixel here, and each number in the table divides evenly: Command1
    // becomes 248, 56, 81, 33.
    QCOMPARE(widget->geometry(), QRect(twips.x() / 15, twips.y() / 15, twips.width() / 15, twips.height() / 15));
}

void TestAboutBox::windowAndLogo()
{
    AboutBox box;
    // The box must be the active window, not just visible, or QApplication::focusWidget() below
    // would not be its button.
    QVERIFY(test::showActive(&box));
    QCOMPARE(box.objectName(), QStringLiteral("Form4"));
    QCOMPARE(box.windowTitle(), QStringLiteral("PVDについて"));
    QCOMPARE(box.size(), QSize(5175 / 15, 1410 / 15));
    // Equal limits are what make the box impossible to resize.
    QCOMPARE(box.minimumSize(), box.maximumSize());
    QCOMPARE(box.pos(), QPoint(1755 / 15, 2040 / 15));
    QVERIFY(!(box.windowFlags() & Qt::WindowMinimizeButtonHint));
    QVERIFY(!(box.windowFlags() & Qt::WindowMaximizeButtonHint));
    QVERIFY(box.windowFlags() & Qt::WindowCloseButtonHint);
    QCOMPARE(box.palette().color(QPalette::Window), QColor(192, 192, 192));

    auto* ok = control<QPushButton>(&box, QStringLiteral("Command1"));
    QCOMPARE(ok->text(), QStringLiteral("OK"));
    QVERIFY(ok->isDefault());
    QCOMPARE(QApplication::focusWidget(), ok);

    auto* picture = control<QLabel>(&box, QStringLiteral("Picture1"));
    QCOMPARE(picture->palette().color(QPalette::Window), QColor(192, 192, 192));
    // Without this a QLabel does not paint its own palette's background, and the colour checked
    // above would have no effect.
    QVERIFY(picture->autoFillBackground());
    QCOMPARE(picture->pixmap().toImage().convertToFormat(QImage::Format_RGB32),
             QImage(QStringLiteral(":/artwork/logo.bmp")).convertToFormat(QImage::Format_RGB32));
    // The check before this one covers the pixmap the label holds; this one covers what is
    // painted. It holds only if the logo fills the label's 121 by 25 pixels unscaled and without a
    // frame around it.
    QCOMPARE(box.grab(picture->geometry()).toImage().convertToFormat(QImage::Format_RGB32),
             QImage(QStringLiteral(":/artwork/logo.bmp")).convertToFormat(QImage::Format_RGB32));
}

void TestAboutBox::holdersHoldTheFramesAndAreNeverSeen()
{
    AboutBox box;
    box.show();
    const QRect clientArea = box.rect();
    for (int frame = 1; frame <= 8; ++frame) {
        toolkit::Image* image = holder(&box, frame);
        QCOMPARE(image->picture().toImage().convertToFormat(QImage::Format_RGB32), frameImage(frame));
        QCOMPARE(image->size(), QSize(175, 50));
        // QRect::bottom() is the last row inside, so bottom() + 1 is the first row out of sight:
        // 94 for this box.
        QVERIFY(image->geometry().top() >= clientArea.bottom() + 1);
    }
    // A full cycle and one more tick, so that each frame has been handed to the display before the
    // sizes and places are checked again.
    for (int ticks = 0; ticks < 9; ++ticks)
        tick(&box);
    QCOMPARE(box.size(), clientArea.size());
    for (int frame = 1; frame <= 8; ++frame)
        QVERIFY(!clientArea.intersects(holder(&box, frame)->geometry()));
}

void TestAboutBox::frameIsShownAtItsOwnSizeFromTheDisplaysCorner()
{
    AboutBox box;
    box.show();
    tick(&box);
    // Read rather than taken to be 1, because the tests before this one have moved the count on.
    const int frame = shownFrame(&box);
    QVERIFY(frame >= 1);
    const QPoint corner(120 / 15, 120 / 15);
    QCOMPARE(display(&box)->pos(), corner);
    // The display is laid out 227 by 49 pixels but a frame is 175 by 50, so this fails if the
    // picture is stretched to the layout or loses its last row to it.
    QCOMPARE(box.grab(QRect(corner, QSize(175, 50))).toImage().convertToFormat(QImage::Format_RGB32),
             frameImage(frame));
    // Beside the frame, inside the display's laid-out rectangle, the window's grey shows.
    QCOMPARE(box.grab().toImage().pixelColor(corner.x() + 175 + 10, corner.y() + 20), QColor(192, 192, 192));
}

void TestAboutBox::nextOpeningGoesOnAfterTheLastFrameShown_data()
{
    // clang-format off
    QTest::addColumn<int>("closedOn");
    QTest::addColumn<int>("firstShownNext");
    QTest::addRow("closed on frame 3") << 3 << 4;
    QTest::addRow("closed on frame 7") << 7 << 8;
    // The wrap: after frame 8 the count starts over at 1.
    QTest::addRow("closed on frame 8") << 8 << 1;
    QTest::addRow("closed on frame 1") << 1 << 2;
    // clang-format on
}

void TestAboutBox::nextOpeningGoesOnAfterTheLastFrameShown()
{
    QFETCH(int, closedOn);
    QFETCH(int, firstShownNext);
    {
        // The braces destroy each box before the next is made, so the place in the cycle has to be
        // kept outside the box.
        AboutBox first;
        first.show();
        tickUntil(&first, closedOn);
        first.close();
    }
    {
        // Opened and closed again before any tick: nothing shown, nothing counted.
        AboutBox untouched;
        untouched.show();
        QCOMPARE(shownFrame(&untouched), 0);
        untouched.close();
    }
    AboutBox next;
    next.show();
    // The new box starts empty even though the count goes on; the next frame appears only with the
    // first tick.
    QCOMPARE(shownFrame(&next), 0);
    tick(&next);
    QCOMPARE(shownFrame(&next), firstShownNext);
}

void TestAboutBox::closing_data()
{
    // clang-format off
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("closes");
    QTest::addRow("Enter presses OK") << "Enter" << true;
    QTest::addRow("keypad Enter presses OK") << "keypad Enter" << true;
    QTest::addRow("clicking OK") << "click" << true;
    QTest::addRow("title bar Close") << "Close" << true;
    QTest::addRow("Escape does nothing") << "Escape" << false;
    // clang-format on
}

void TestAboutBox::closing()
{
    QFETCH(QString, how);
    QFETCH(bool, closes);
    bool closedByAction = false;
    bool timerStopped = false;
    // Must be set before showModal(), which does not return until the box has closed; the keys and
    // clicks are sent from within its event loop.
    test::onNextModal([&](QWidget* modal) {
        const auto closeAnyway = qScopeGuard([modal] { modal->close(); }); // an open box would hold the test up
        QVERIFY(qobject_cast<AboutBox*>(modal) != nullptr);
        if (how == QLatin1String("Enter"))
            QTest::keyClick(modal, Qt::Key_Return);
        else if (how == QLatin1String("keypad Enter"))
            QTest::keyClick(modal, Qt::Key_Enter, Qt::KeypadModifier);
        else if (how == QLatin1String("click"))
            QTest::mouseClick(control<QPushButton>(modal, QStringLiteral("Command1")), Qt::LeftButton);
        else if (how == QLatin1String("Close"))
            modal->close();
        else
            QTest::keyClick(modal, Qt::Key_Escape);
        // Both flags are taken before the guard closes the box. Read after showModal(), they would
        // say closed for Escape too.
        closedByAction = !modal->isVisible();
        timerStopped = !timer1(modal)->isActive();
    });
    toolkit::showModal<AboutBox>(nullptr);
    // Needed for the Escape row above all: had the action not run, both flags would still be
    // false, just what that row expects.
    QVERIFY(test::modalActionsDone());
    QCOMPARE(closedByAction, closes);
    QCOMPARE(timerStopped, closes);
}

void TestAboutBox::realTimerShowsOneFramePerTick()
{
    QList<int> steps;
    test::onNextModal([&](QWidget* modal) {
        const auto closeAnyway = qScopeGuard([modal] { modal->close(); });
        QTimer* timer = timer1(modal);
        QVERIFY(timer->isActive());
        QSignalSpy ticks(timer, &QTimer::timeout);
        // The first tick is waited for separately, so that `last` is a real frame from 1 to 8 and
        // not the 0 of an empty display.
        QVERIFY(ticks.wait(test::eventWaitMs));
        int last = shownFrame(modal);
        qsizetype seen = ticks.size();
        while (steps.size() < 10) {
            QVERIFY(ticks.wait(test::eventWaitMs));
            const int now = shownFrame(modal);
            // Frames move on by one per tick, whatever the number of ticks since the last look.
            const int expected = (last - 1 + int(ticks.size() - seen)) % 8 + 1;
            // On a slow machine several ticks may pass in one wait. From frame 7, three ticks give
            // (7 - 1 + 3) % 8 + 1 = 2, by way of 8 and 1.
            QCOMPARE(now, expected);
            steps << now;
            last = now;
            seen = ticks.size();
        }
    });
    toolkit::showModal<AboutBox>(nullptr);
    QVERIFY(test::modalActionsDone());
    // A check that fails inside the lambda leaves only the lambda; ten steps show that it ran to
    // its end.
    QCOMPARE(steps.size(), 10);
}

void TestAboutBox::helpMenuOpensTheBoxAndTheMainWindowShowsTheIcon()
{
    // Made before the window, so that the window starts on the test's settings.
    test::TemporarySettings settings;
    MainWindow window;
    window.show();
    QCOMPARE(window.windowIcon().pixmap(32, 32).toImage().convertToFormat(QImage::Format_RGB32),
             QImage(QStringLiteral(":/artwork/pvd_32.png")).convertToFormat(QImage::Format_RGB32));

    QString opened;
    test::onNextModal([&](QWidget* modal) {
        const auto closeAnyway = qScopeGuard([modal] { modal->close(); });
        opened = modal->objectName();
        QCOMPARE(modal->parentWidget(), &window);
    });
    // Triggering the action opens the box modally, so the look at it has to be registered
    // beforehand.
    window.findChild<QAction*>(QStringLiteral("ABOUTPVD"))->trigger();
    QVERIFY(test::modalActionsDone());
    QCOMPARE(opened, QStringLiteral("Form4"));
}

// Creates the QApplication that qApp stands for in initTestCase(). The moc output is included
// below because the class is declared in this source file.
QTEST_MAIN(TestAboutBox)
#include "test_about_box.moc"
