// The program on a Wayland compositor, natively, through Qt's Wayland platform: the main
// window opens with its caption, fixed size and the application id that names its desktop
// entry, and the program ends. Run by run_under_weston.sh, inside a headless Weston.
#include "test_support.h"

#include "main_window/main_window.h"
#include "program/application_setup.h"

#include <QApplication>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>
#include <QWindow>

// The first test looks at the window from inside this process, the second at the requests the
// separately started program sends to the compositor.
class TestWayland : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void mainWindowOpensAndEnds();
    void programOpensItsWindowAndEnds();
};

void TestWayland::initTestCase()
{
    // A failure here stops the whole run, so the tests cannot pass on another platform plugin by
    // mistake.
    QCOMPARE(QGuiApplication::platformName(), QStringLiteral("wayland"));
    setUpProgram(*qApp);
}

void TestWayland::mainWindowOpensAndEnds()
{
    test::TemporarySettings settings;
    MainWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QCOMPARE(window.windowHandle()->title(), QStringLiteral("PVD"));
    QCOMPARE(QGuiApplication::desktopFileName(), QStringLiteral("io.github.pvd.PVD"));
    QVERIFY(!window.windowIcon().isNull());
    // Equal smallest and largest sizes are how a window is made fixed.
    QCOMPARE(window.windowHandle()->minimumSize(), window.windowHandle()->maximumSize());
    QCOMPARE(window.windowHandle()->minimumSize(), window.size());

    auto* end = window.findChild<QPushButton*>(QStringLiteral("Command2"));
    // Both timers are set before exec() blocks. If the click does not end the event loop, the
    // second one leaves it with -1, and the test fails instead of hanging.
    QTimer::singleShot(0, end, &QPushButton::click);
    QTimer::singleShot(test::eventWaitMs, qApp, [] { QCoreApplication::exit(-1); });
    QCOMPARE(QCoreApplication::exec(), 0);
}

// The real program, with the Wayland library writing down the requests it sends.
void TestWayland::programOpensItsWindowAndEnds()
{
    test::TemporarySettings settings;
    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("WAYLAND_DEBUG"), QStringLiteral("client"));
    program.setProcessEnvironment(environment);
    // The Wayland library writes its log to standard error, which is read on its own below.
    program.setProcessChannelMode(QProcess::SeparateChannels);
    program.start(QStringLiteral(PVD_PROGRAM), {});
    QVERIFY(program.waitForStarted());

    QByteArray requests;
    // Searches all output gathered so far, so a request split between two reads is found once its
    // rest has arrived.
    const auto sent = [&requests](const char* pattern) {
        return QRegularExpression(QLatin1String(pattern)).match(QString::fromUtf8(requests)).hasMatch();
    };
    // At most 20000 / 50 = 400 rounds, fewer once all three requests have been seen.
    for (int waited = 0; waited < 20000
                         && !(sent("xdg_toplevel@\\d+\\.set_title\\(\"PVD\"\\)")
                              && sent("xdg_toplevel@\\d+\\.set_app_id\\(\"io\\.github\\.pvd\\.PVD\"\\)")
                              && sent("wl_surface@\\d+\\.attach\\(wl_buffer@"));
         waited += 50) {
        program.waitForReadyRead(50);
        requests += program.readAllStandardError();
        QVERIFY2(program.state() == QProcess::Running, requests.right(2000).constData());
    }
    // Checked again one by one, so that a timeout names the request that did not come.
    QVERIFY2(sent("xdg_toplevel@\\d+\\.set_title\\(\"PVD\"\\)"), "no caption");
    QVERIFY2(sent("xdg_toplevel@\\d+\\.set_app_id\\(\"io\\.github\\.pvd\\.PVD\"\\)"), "no application id");
    QVERIFY2(sent("wl_surface@\\d+\\.attach\\(wl_buffer@"), "nothing drawn");
    // A fixed size: the smallest and the largest size asked for are the same.
    const QRegularExpression sizes(QStringLiteral("set_(min|max)_size\\((\\d+), (\\d+)\\)"));
    QStringList minimum;
    QStringList maximum;
    // "set_min_size(300, 200)" adds "300x200" to the smallest sizes.
    for (auto match = sizes.globalMatch(QString::fromUtf8(requests)); match.hasNext();) {
        const QRegularExpressionMatch size = match.next();
        (size.captured(1) == QLatin1String("min") ? minimum : maximum) << size.captured(2) + "x" + size.captured(3);
    }
    QVERIFY(!minimum.isEmpty());
    // A later request replaces an earlier one, so the last of each kind counts.
    QCOMPARE(minimum.last(), maximum.last());
    // In the xdg-shell protocol a size of zero means no limit.
    QVERIFY(minimum.last() != QLatin1String("0x0"));

    program.terminate();
    QVERIFY(program.waitForFinished(test::eventWaitMs));
}

QTEST_MAIN(TestWayland)
#include "test_wayland.moc"
