// The settings file through the windows: what a dialog saves is what the next start
// reads, whatever the file's encoding, and what could not be read back is refused at
// SAVE with the message and its cause.
#include "folder_tree.h"
#include "test_support.h"

#include "dialogs/registration_dialog.h"
#include "dialogs/viewer_location_dialog.h"
#include "main_window/main_window.h"
#include "program/application_setup.h"
#include "settings/launcher_state.h"
#include "toolkit/drop_down_list.h"
#include "toolkit/file_list.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <memory>

namespace {

// The start of the program: a new main window, which loads the catalogue as it is made.
std::unique_ptr<MainWindow> restart()
{
    launcherState() = LauncherState{};
    auto window = std::make_unique<MainWindow>();
    if (!test::showActive(window.get()))
        qWarning("the main window did not become active");
    return window;
}

std::unique_ptr<RegistrationDialog> openRegistration()
{
    auto dialog = std::make_unique<RegistrationDialog>();
    if (!test::showActive(dialog.get()))
        return nullptr;
    return dialog;
}

} // namespace

class TestSettingsRoundTrip : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void viewerNamedWithATrailingBlankComesBackWhole();
    void utf16CatalogueIsShownAndStaysUtf16_data();
    void utf16CatalogueIsShownAndStaysUtf16();
    void pathTooLongIsRefusedAtSave();
};

void TestSettingsRoundTrip::initTestCase()
{
    setUpProgram(*qApp);
}

// Linux allows a blank at the end of a file name; the platform's reads drop blanks around
// a value, so the path is stored inside quotes and the next start finds the viewer.
void TestSettingsRoundTrip::viewerNamedWithATrailingBlankComesBackWhole()
{
    test::TemporarySettings settings;
    settings.write("[DOLVU]\nPATH=/opt/dolvu/DOLVU.EXE\n");
    test::Scratch scratch;
    test::makeTree(scratch.root, {"viewer/", "viewer/TRAIL.EXE *"});
    const test::CurrentDirectory current(scratch.path("viewer"));
    LoadLauncherState(launcherState());

    ViewerLocationDialog dialog;
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    test::clickRow(dialog.findChild<toolkit::FileList*>("File1"), "TRAIL.EXE ");
    const QString path = scratch.path("viewer/TRAIL.EXE ");
    QCOMPARE(launcherState().ViewerPath, path);
    const test::MessageRecorder recorder;
    QTest::mouseClick(dialog.findChild<QPushButton*>("Command1"), Qt::LeftButton);
    QVERIFY(test::waitForWindowWork());
    QCOMPARE(recorder.texts(), QStringList{});
    QCOMPARE(settings.read(), "[DOLVU]\nPATH=\"" + path.toUtf8() + "\"\n");

    const auto window = restart();
    QCOMPARE(launcherState().ViewerPath, path);
}

void TestSettingsRoundTrip::utf16CatalogueIsShownAndStaysUtf16_data()
{
    // clang-format off
    QTest::addColumn<bool>("littleEndian");
    QTest::newRow("UTF-16 LE, as Notepad saves Unicode") << true;
    QTest::newRow("UTF-16 BE") << false;
    // clang-format on
}

// A catalogue that Windows' Notepad saved as "Unicode": the main window shows it, and a
// SAVE of the registration dialog writes UTF-16 of the same order into it, CR LF lines.
void TestSettingsRoundTrip::utf16CatalogueIsShownAndStaysUtf16()
{
    QFETCH(bool, littleEndian);
    test::TemporarySettings settings;
    const QString catalogue = "[DOLVU]\r\nPATH=C:\\DOLVU\\DOLVU.EXE\r\n"
                              "[SEC1]\r\nSECNAME=画像データ\r\n1a=表示テスト\r\n1b=C:\\データ\\表.lzh\r\n"
                              "[SEC2]\r\nSECNAME=ソフト\r\n";
    settings.write(test::utf16File(catalogue, littleEndian));

    {
        const auto window = restart();
        const QStringList sections = test::items(window->findChild<toolkit::DropDownList*>("Combo1"));
        QCOMPARE(sections.mid(0, 3), (QStringList{"1:画像データ", "2:ソフト", "3:"}));
        test::pickItem(window->findChild<toolkit::DropDownList*>("Combo1"), 0);
        QCOMPARE(test::items(window->findChild<toolkit::DropDownList*>("Combo2")).first(), "1:表示テスト");
        QCOMPARE(launcherState().CurrentDataFile, "C:\\データ\\表.lzh");
    }

    const auto dialog = openRegistration();
    QVERIFY(dialog);
    test::pickItem(dialog->findChild<toolkit::DropDownList*>("Combo1"), 1);
    test::pickItem(dialog->findChild<toolkit::DropDownList*>("Combo2"), 2);
    dialog->findChild<QLineEdit*>("Text2")->setText("新しい〜コメント ");
    const test::MessageRecorder recorder;
    QTest::mouseClick(dialog->findChild<QPushButton*>("Command2"), Qt::LeftButton);
    QVERIFY(test::waitForWindowWork());
    QCOMPARE(recorder.texts(), QStringList{});
    // SAVE writes the section's name, the comment and the data file, here still empty.
    QCOMPARE(settings.read(), test::utf16File(catalogue + "3a=\"新しい〜コメント \"\r\n3b=\r\n", littleEndian));

    const auto window = restart();
    QCOMPARE(launcherState().EntryComments[2][3], "新しい〜コメント ");
    QCOMPARE(launcherState().EntryFiles[1][1], "C:\\データ\\表.lzh");
}

// A data file whose path is 300 bytes, easy to reach in Linux folders, would come back
// cut at the next start: SAVE refuses it with the message and its cause, and the file
// stays as it was.
void TestSettingsRoundTrip::pathTooLongIsRefusedAtSave()
{
    test::TemporarySettings settings;
    const QByteArray before = "[SEC1]\nSECNAME=one\n1a=first\n1b=/data/1.lzh\n";
    settings.write(before);
    LoadLauncherState(launcherState());
    test::Scratch scratch;
    const QString folder = "deep/" + QString(120, u'd') + "/" + QString(120, u'e');
    test::makeTree(scratch.root, {"deep/", "deep/" + QString(120, u'd') + "/", folder + "/", folder + "/SET1.LZH"});
    const QString path = scratch.path(folder + "/SET1.LZH");
    QVERIFY(path.toUtf8().size() > 255);
    const test::CurrentDirectory current(scratch.path(folder));

    const auto dialog = openRegistration();
    QVERIFY(dialog);
    test::pickItem(dialog->findChild<toolkit::DropDownList*>("Combo1"), 0);
    test::pickItem(dialog->findChild<toolkit::DropDownList*>("Combo2"), 0);
    test::clickRow(dialog->findChild<toolkit::FileList*>("File1"), "SET1.LZH");
    QCOMPARE(launcherState().EntryFiles[1][1], path);
    const test::MessageRecorder recorder;
    QTest::mouseClick(dialog->findChild<QPushButton*>("Command2"), Qt::LeftButton);
    QVERIFY(test::waitForWindowWork());

    // The section name and the comment are saved as they were; the path alone is refused.
    const QString cause = QStringLiteral("値が255バイトを超えています（%1バイト）。").arg(path.toUtf8().size());
    QCOMPARE(recorder.texts(), QStringList{"INIファイルが書き込めません\n" + cause});
    QCOMPARE(settings.read(), before);
}

QTEST_MAIN(TestSettingsRoundTrip)
#include "test_settings_round_trip.moc"
