// The four windows at the scale factor this run was started with (QT_SCALE_FACTOR 1, 1.5
// or 2, or a screen's own factor; CTest runs this test once for each): every label's text fits inside its label and
// no control covers it, measured with the label font's metrics, and the pixel art fills
// the device pixels of its place, nearest neighbour, never blended. Screenshots of every window
// are left in screenshots/ beside the test, named by window and scale.
#include "folder_tree.h"
#include "test_support.h"

#include "dialogs/about_box.h"
#include "dialogs/registration_dialog.h"
#include "dialogs/viewer_location_dialog.h"
#include "main_window/main_window.h"
#include "program/application_setup.h"
#include "toolkit/directory_list.h"
#include "toolkit/drive_list.h"
#include "toolkit/image.h"
#include "toolkit/path_label.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include <cmath>
#include <functional>
#include <memory>

namespace {

using test::FormMaker;
using test::maker;

// The scale this run was started with: QT_SCALE_FACTOR for the whole program times the
// screen's own factor, QT_SCREEN_SCALE_FACTORS, as a desktop's setting gives it.
qreal expectedScale()
{
    const QByteArray factor = qgetenv("QT_SCALE_FACTOR");
    const QByteArray screenFactor = qgetenv("QT_SCREEN_SCALE_FACTORS").split(';').first();
    return (factor.isEmpty() ? 1.0 : factor.toDouble()) * (screenFactor.isEmpty() ? 1.0 : screenFactor.toDouble());
}

QString scaleName()
{
    return QString::number(expectedScale()).replace(QLatin1Char('.'), QLatin1Char('_'));
}

// A path far wider than any path label, ending in a file name that fits in all of them.
QString longPath()
{
    QString path;
    for (int folder = 1; folder <= 12; ++folder)
        path += QStringLiteral("/a folder with a long name %1").arg(folder);
    return path + QStringLiteral("/最後のファイル.lzh");
}

// What a label draws: its text, or for a path label the elided path.
QString shownText(const QLabel* label)
{
    if (qobject_cast<const toolkit::PathLabel*>(label) != nullptr)
        return toolkit::PathLabel::elidedPath(label->text(), QFontMetrics(label->font(), label),
                                              label->contentsRect().width());
    return label->text();
}

// Where a label's letters are drawn, in its parent's coordinates: the text placed in the
// label as its alignment puts it, measured from the baseline to the glyphs' own edges.
QRectF inkRect(const QLabel* label)
{
    const QFontMetricsF metrics(label->font(), label);
    const QString text = shownText(label);
    const QRectF line = metrics.boundingRect(QRectF(label->contentsRect()), static_cast<int>(label->alignment()), text);
    const QRectF ink = metrics.tightBoundingRect(text).translated(line.left(), line.top() + metrics.ascent());
    return ink.translated(QPointF(label->pos()));
}

bool drawsText(const QWidget* widget, const QWidget* form)
{
    const auto* label = qobject_cast<const QLabel*>(widget);
    return label != nullptr && qobject_cast<const toolkit::Image*>(label) == nullptr && !label->text().isEmpty()
        && label->isVisibleTo(form);
}

QString describe(const QLabel* label, const QRectF& ink)
{
    return QStringLiteral("%1 \"%2\" (letters at %3,%4 %5x%6, label at %7,%8 %9x%10)")
        .arg(label->objectName(), shownText(label))
        .arg(ink.x())
        .arg(ink.y())
        .arg(ink.width())
        .arg(ink.height())
        .arg(label->x())
        .arg(label->y())
        .arg(label->width())
        .arg(label->height());
}

// Checks that the letters of each label lie inside the label, that the text is no wider
// than the label, and that neither a control stacked above the label nor another label's
// letters cover them. Labels without a background of their own cover nothing else.
void verifyLabelsFit(const QWidget* form)
{
    const QList<QLabel*> labels = form->findChildren<QLabel*>();
    for (const QLabel* label : labels) {
        if (!drawsText(label, form))
            continue;
        const QRectF ink = inkRect(label);
        const QFontMetricsF metrics(label->font(), label);
        // Text is drawn on whole device pixels: half of one either way is rounding.
        const qreal rounding = 0.5 / label->devicePixelRatioF();
        const QRectF area = QRectF(label->geometry()).adjusted(-rounding, -rounding, rounding, rounding);
        QVERIFY2(area.contains(ink), qPrintable(describe(label, ink)));
        QVERIFY2(metrics.horizontalAdvance(shownText(label)) <= label->contentsRect().width(),
                 qPrintable(describe(label, ink)));
        const QList<QWidget*> siblings = label->parentWidget()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
        const qsizetype position = siblings.indexOf(const_cast<QLabel*>(label));
        for (qsizetype i = 0; i < siblings.size(); ++i) {
            const QWidget* other = siblings[i];
            if (i == position || !other->isVisibleTo(form))
                continue;
            const auto* otherLabel = qobject_cast<const QLabel*>(other);
            const bool transparent = otherLabel != nullptr && !otherLabel->autoFillBackground();
            if (transparent && drawsText(other, form))
                QVERIFY2(!inkRect(otherLabel).intersects(ink),
                         qPrintable(describe(label, ink) + QStringLiteral(" overlaps ") + other->objectName()));
            if (!transparent && i > position)
                QVERIFY2(!QRectF(other->geometry()).intersects(ink),
                         qPrintable(describe(label, ink) + QStringLiteral(" is covered by ") + other->objectName()));
        }
    }
}

// The texts of the rows a list shows whole, top to bottom.
QStringList textsShownWhole(const QListView* list)
{
    QStringList texts;
    for (const int row : test::rowsShownWhole(list))
        texts << list->model()->index(row, 0).data().toString();
    return texts;
}

void saveScreenshot(QWidget* form, const QString& name)
{
    QDir().mkpath(QStringLiteral("screenshots"));
    const QString file = QStringLiteral("screenshots/%1@%2.png").arg(name, scaleName());
    QVERIFY(form->grab().save(file));
}

// The device pixels of `control` as a grab shows them.
QImage devicePixels(QWidget* control)
{
    return control->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// Checks that `picture` is drawn at `control`'s top-left corner filling the device pixels
// of its place, `ratio` times its size, each device pixel the colour of the picture pixel
// it falls on (nearest neighbour, no blend).
void verifyPixelArt(QWidget* control, const QImage& picture, qreal ratio)
{
    const QImage shown = devicePixels(control);
    const QSize device(qRound(picture.width() * ratio), qRound(picture.height() * ratio));
    const QImage expected =
        picture.convertToFormat(QImage::Format_RGB32).scaled(device, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    QVERIFY2(shown.width() >= expected.width() && shown.height() >= expected.height(),
             qPrintable(control->objectName()));
    QImage drawn = shown.copy(QRect(QPoint(0, 0), expected.size()));
    drawn.setDevicePixelRatio(1);
    QCOMPARE(drawn, expected);
}

} // namespace

class TestHighDpi : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void textsFitTheirLabels_data();
    void textsFitTheirLabels();
    void longPathKeepsItsFileName_data();
    void longPathKeepsItsFileName();
    void pixelArtFillsItsPlace();
    void windowIconIsSharpAtWholeScales_data();
    void windowIconIsSharpAtWholeScales();
    void directoryListShowsTheFolderUnderItsParent();
    void deviceSizeIsThePlaceInDevicePixels_data();
    void deviceSizeIsThePlaceInDevicePixels();

private:
    test::TemporarySettings m_settings;
};

void TestHighDpi::initTestCase()
{
    setUpProgram(*qApp);
    QCOMPARE(QGuiApplication::primaryScreen()->devicePixelRatio(), expectedScale());
    m_settings.write(test::fixtureCatalogue());
}

void TestHighDpi::textsFitTheirLabels_data()
{
    QTest::addColumn<FormMaker>("make");
    QTest::addColumn<QString>("name");
    QTest::addRow("main window") << maker<MainWindow>() << "main_window";
    QTest::addRow("viewer location dialog") << maker<ViewerLocationDialog>() << "viewer_location";
    QTest::addRow("registration dialog") << maker<RegistrationDialog>() << "registration";
    QTest::addRow("about box") << maker<AboutBox>() << "about";
}

void TestHighDpi::textsFitTheirLabels()
{
    QFETCH(FormMaker, make);
    QFETCH(QString, name);
    const std::unique_ptr<QWidget> form = make();
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    if (auto* display = form->findChild<toolkit::Image*>(QStringLiteral("Image1")))
        QTRY_VERIFY(!display->picture().isNull());
    verifyLabelsFit(form.get());
    saveScreenshot(form.get(), name);
}

void TestHighDpi::longPathKeepsItsFileName_data()
{
    QTest::addColumn<FormMaker>("make");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("name");
    QTest::addRow("main window's path display") << maker<MainWindow>() << "Label4"
                                                << "main_window_long_path";
    QTest::addRow("viewer location dialog's path") << maker<ViewerLocationDialog>() << "Label1"
                                                   << "viewer_location_long_path";
    QTest::addRow("registration dialog's path") << maker<RegistrationDialog>() << "Label1"
                                                << "registration_long_path";
}

void TestHighDpi::longPathKeepsItsFileName()
{
    QFETCH(FormMaker, make);
    QFETCH(QString, label);
    QFETCH(QString, name);
    const std::unique_ptr<QWidget> form = make();
    auto* path = form->findChild<toolkit::PathLabel*>(label);
    QVERIFY(path != nullptr);
    path->setText(longPath());
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form.get()));

    QCOMPARE(path->text(), longPath());
    QCOMPARE(path->toolTip(), longPath());
    const QString shown =
        toolkit::PathLabel::elidedPath(path->text(), path->fontMetrics(), path->contentsRect().width());
    QVERIFY2(shown.endsWith(QStringLiteral("/最後のファイル.lzh")), qPrintable(shown));
    QVERIFY2(shown.startsWith(QStringLiteral("/a folder")), qPrintable(shown));
    QVERIFY2(shown.contains(QChar(0x2026)), qPrintable(shown));
    verifyLabelsFit(form.get());
    saveScreenshot(form.get(), name);
}

// The viewer location dialog's four rows of folders, opened in a folder of two subfolders:
// its parent, the folder, both subfolders, each row whole. The same once the user has gone up
// to the parent and back by double clicks, and once the drive picked again has read it anew.
void TestHighDpi::directoryListShowsTheFolderUnderItsParent()
{
    test::Scratch scratch;
    test::makeTree(scratch.root, {"work/sub dir/", "work/tools/"});
    const test::CurrentDirectory current(scratch.path("work"));
    const QString parent = QFileInfo(scratch.root).fileName();
    const QStringList expected{parent, QStringLiteral("work"), QStringLiteral("sub dir"), QStringLiteral("tools")};
    ViewerLocationDialog dialog;
    QVERIFY(test::showActive(&dialog));
    auto* folders = dialog.findChild<toolkit::DirectoryList*>(QStringLiteral("Dir1"));
    auto* drives = dialog.findChild<toolkit::DriveList*>(QStringLiteral("Drive1"));
    test::waitListsFilled(&dialog);
    QTRY_COMPARE(textsShownWhole(folders), expected);

    test::doubleClickRow(folders, parent);
    test::waitFilled(folders);
    QCOMPARE(folders->path(), scratch.root);
    // Its chain is all there is above: the list shows every row, ending in the folder and its
    // subfolder.
    QTRY_COMPARE(textsShownWhole(folders).mid(textsShownWhole(folders).size() - 2),
                 (QStringList{parent, QStringLiteral("work")}));
    test::doubleClickRow(folders, QStringLiteral("work"));
    test::waitFilled(folders);
    QTRY_COMPARE(textsShownWhole(folders), expected);

    test::pickItem(drives, drives->currentIndex());
    test::waitFilled(folders);
    QCOMPARE(folders->path(), scratch.path("work"));
    QTRY_COMPARE(textsShownWhole(folders), expected);
}

void TestHighDpi::pixelArtFillsItsPlace()
{
    AboutBox box;
    box.show();
    QVERIFY(QTest::qWaitForWindowExposed(&box));
    auto* display = box.findChild<toolkit::Image*>(QStringLiteral("Image1"));
    QTRY_VERIFY(!display->picture().isNull());
    const qreal ratio = box.devicePixelRatioF();
    QCOMPARE(ratio, expectedScale());
    verifyPixelArt(display, display->picture().toImage(), ratio);
    verifyPixelArt(box.findChild<QWidget*>(QStringLiteral("Picture1")), QImage(QStringLiteral(":/artwork/logo.bmp")),
                   ratio);
    // The art fills its place: the picture's size in the window's pixels.
    QCOMPARE(display->size(), display->picture().size());
}

void TestHighDpi::windowIconIsSharpAtWholeScales_data()
{
    QTest::addColumn<int>("factor");
    QTest::addRow("32 pixels") << 1;
    QTest::addRow("64 pixels") << 2;
    QTest::addRow("128 pixels") << 4;
}

// The icon the window hands the desktop holds the picture enlarged pixel for pixel.
void TestHighDpi::windowIconIsSharpAtWholeScales()
{
    QFETCH(int, factor);
    MainWindow window;
    const QSize size(32 * factor, 32 * factor);
    QVERIFY(window.windowIcon().availableSizes().contains(size));
    const QImage small = QImage(QStringLiteral(":/artwork/pvd_32.png")).convertToFormat(QImage::Format_ARGB32);
    QImage drawn = window.windowIcon().pixmap(size, 1.0).toImage().convertToFormat(QImage::Format_ARGB32);
    drawn.setDevicePixelRatio(1);
    QCOMPARE(drawn, small.scaled(size, Qt::IgnoreAspectRatio, Qt::FastTransformation));
}

void TestHighDpi::deviceSizeIsThePlaceInDevicePixels_data()
{
    QTest::addColumn<qreal>("ratio");
    QTest::addColumn<QSize>("device"); // of the 175 × 50 animation frame
    QTest::addRow("1") << 1.0 << QSize(175, 50);
    QTest::addRow("1.25") << 1.25 << QSize(219, 63);
    QTest::addRow("1.5") << 1.5 << QSize(263, 75);
    QTest::addRow("2") << 2.0 << QSize(350, 100);
    QTest::addRow("3") << 3.0 << QSize(525, 150);
}

void TestHighDpi::deviceSizeIsThePlaceInDevicePixels()
{
    QFETCH(qreal, ratio);
    QFETCH(QSize, device);
    QCOMPARE(toolkit::Image::deviceSize(QSize(175, 50), ratio), device);
}

QTEST_MAIN(TestHighDpi)
#include "test_high_dpi.moc"
