// The settings operations and the load of the launcher state from a real settings file.
#include "test_support.h"

#include "platform/text_codec.h"
#include "program/application_setup.h"
#include "settings/launcher_state.h"
#include "settings/settings.h"

#include <QApplication>
#include <QFile>
#include <QTest>

// Runs settings writes and launcher state loads against a temporary settings file, then compares
// the result with exact texts or bytes. A typical case puts known bytes into the file, calls the
// operation, and checks the launcher state, the recorded messages or the file read back. Qt Test
// runs the private slots in declaration order, and a slot ending in _data supplies the rows for
// the slot of the same name without that suffix. The object behind launcherState() outlives each
// test, so a load has to replace whatever an earlier test left there.
class TestSettings : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void failedWriteShowsTheMessageOncePerCall_data();
    void failedWriteShowsTheMessageOncePerCall();
    void failedSaveLeavesTheFileAsItWas_data();
    void failedSaveLeavesTheFileAsItWas();
    void writeLeavesTheCallersTextsAlone();
    void loadFillsEveryCellFromItsOwnKey();
    void loadWithoutFileLeavesEverythingEmpty();
    void loadCutsLongValues();
    void labelsAndKeys();
    void shiftJisFileStaysShiftJis();
    void valueOutsideShiftJisIsRefused_data();
    void valueOutsideShiftJisIsRefused();
};

void TestSettings::initTestCase()
{
    // Qt Test calls this slot once before the first test, and qApp is already set because the
    // generated main creates the application first.
    setUpProgram(*qApp);
}

void TestSettings::failedWriteShowsTheMessageOncePerCall_data()
{
    // clang-format off
    QTest::addColumn<bool>("readOnlyFile");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("cause");
    QTest::newRow("read-only file") << true << "/new" << "ファイルが読み取り専用です。";
    // Written unchecked, the text after the break would stand on its own line and read as the
    // header of a new section.
    QTest::newRow("value with a line break") << false << "/new\n[SEC9]" << "値に改行が含まれています。";
    // The slash and 299 letters make 300 bytes, the number the message has to quote against the
    // limit of 255.
    QTest::newRow("300-byte path") << false << "/" + QString(299, u'p') << "値が255バイトを超えています（300バイト）。";
    // U+FFFD is what decoding puts in place of bytes it cannot read, so the real file name is
    // already lost when the value arrives here.
    QTest::newRow("name that was no UTF-8") << false << "/data/\uFFFD.lzh"
                                            << "値に文字として読めないバイトが含まれています。";
    // clang-format on
}

void TestSettings::failedWriteShowsTheMessageOncePerCall()
{
    QFETCH(bool, readOnlyFile);
    QFETCH(QString, value);
    QFETCH(QString, cause);
    test::TemporarySettings settings;
    const QByteArray before("[DOLVU]\nPATH=/old\n");
    settings.write(before);
    if (readOnlyFile)
        QVERIFY(QFile::setPermissions(settings.filePath(), QFileDevice::ReadOwner));

    test::MessageRecorder recorder;
    WriteSetting("DOLVU", "PATH", value, "PVD.INI");
    // The same failure is repeated to show that the second call reports again: two calls, two
    // messages, neither doubled nor suppressed.
    WriteSetting("DOLVU", "PATH", value, "PVD.INI");

    QCOMPARE(recorder.messages().size(), 2);
    for (const test::ShownMessage& message : recorder.messages()) {
        QCOMPARE(message.text, "INIファイルが書き込めません\n" + cause);
        QCOMPARE(message.icon, QMessageBox::Warning);
        QCOMPARE(message.title, QStringLiteral("PVD"));
        QCOMPARE(message.buttons, QStringList{QStringLiteral("OK")});
    }
    // The comparison is by bytes, so a changed line ending or a truncated file would also fail
    // here.
    QCOMPARE(settings.read(), before);
}

void TestSettings::writeLeavesTheCallersTextsAlone()
{
    test::TemporarySettings settings;
    launcherState().ViewerPath = "/opt/dolvu/DOLVU.EXE";
    // The argument is the state's own field, not a temporary, so a write that altered its input
    // would show in the next check.
    WriteSetting("DOLVU", "PATH", launcherState().ViewerPath, "PVD.INI");
    QCOMPARE(launcherState().ViewerPath, QStringLiteral("/opt/dolvu/DOLVU.EXE"));
    // The write names the file in capitals and the read in lower case; both spellings must reach
    // the same file.
    QCOMPARE(ReadSetting("DOLVU", "PATH", "pvd.ini"), QStringLiteral("/opt/dolvu/DOLVU.EXE"));
}

void TestSettings::loadFillsEveryCellFromItsOwnKey()
{
    test::TemporarySettings settings;
    settings.write(test::fixtureCatalogue());
    LauncherState& state = launcherState();
    LoadLauncherState(state);

    QCOMPARE(state.ViewerPath, QStringLiteral("/opt/dolvu/DOLVU.EXE"));
    QCOMPARE(state.Separator, QStringLiteral(" "));
    QCOMPARE(state.CurrentDataFile, QString());
    // Both loops include index 0 and the count itself, so the arrays need one element more than
    // the count. Catalogue data starts at 1, and row 0 and column 0 must stay empty. Values that
    // carry their own indexes, such as "/data/2/3.lzh" for section 2, entry 3, expose swapped or
    // shifted cells.
    for (int section = 0; section <= LauncherState::sectionCount; ++section) {
        const QString expectedName = section == 0 ? QString() : QStringLiteral("name %1").arg(section);
        QCOMPARE(state.SectionNames[section], expectedName);
        for (int entry = 0; entry <= LauncherState::entryCount; ++entry) {
            const bool catalogue = section > 0 && entry > 0;
            const QString comment = catalogue ? QStringLiteral("comment %1-%2").arg(section).arg(entry) : QString();
            const QString file = catalogue ? QStringLiteral("/data/%1/%2.lzh").arg(section).arg(entry) : QString();
            QCOMPARE(state.EntryComments[section][entry], comment);
            QCOMPARE(state.EntryFiles[section][entry], file);
        }
    }
}

void TestSettings::loadWithoutFileLeavesEverythingEmpty()
{
    test::TemporarySettings settings;
    LauncherState& state = launcherState();
    // In a full run the state still holds the catalogue of the preceding test, so empty cells here
    // prove that the load overwrites them.
    LoadLauncherState(state);
    QCOMPARE(state.ViewerPath, QString());
    // The separator is one space even with no file to read, unlike the other texts, which become
    // empty.
    QCOMPARE(state.Separator, QStringLiteral(" "));
    for (int section = 0; section <= LauncherState::sectionCount; ++section) {
        QVERIFY(state.SectionNames[section].isEmpty());
        for (int entry = 0; entry <= LauncherState::entryCount; ++entry)
            QVERIFY(state.EntryComments[section][entry].isEmpty() && state.EntryFiles[section][entry].isEmpty());
    }
    // Loading must not create the file as a side effect.
    QVERIFY(!QFile::exists(settings.filePath()));
}

void TestSettings::loadCutsLongValues()
{
    test::TemporarySettings settings;
    // The value is 301 bytes long, a slash and 300 letters. Loading keeps the first 255, the slash
    // and 254 letters, whereas writing an overlong value is refused. Key 3b in SEC2 lands in
    // EntryFiles[2][3].
    settings.write("[SEC2]\n3b=/" + QByteArray(300, 'd') + "\n");
    LoadLauncherState(launcherState());
    QCOMPARE(launcherState().EntryFiles[2][3], "/" + QString(254, u'd'));
}

void TestSettings::labelsAndKeys()
{
    QCOMPARE(NumberText(7), QStringLiteral("7"));
    QCOMPARE(NumberText(20), QStringLiteral("20"));
    QCOMPARE(ListLabel(7, "コメント"), QStringLiteral("7:コメント"));
    // An empty text still leaves the number and the colon.
    QCOMPARE(ListLabel(50, QString()), QStringLiteral("50:"));
    QCOMPARE(SectionKey(0), QStringLiteral("SEC0"));
}

void TestSettings::shiftJisFileStaysShiftJis()
{
    test::TemporarySettings settings;
    settings.write(test::shiftJisCatalogue());
    LoadLauncherState(launcherState());
    QCOMPARE(launcherState().SectionNames[1], QStringLiteral("画像データ"));
    QCOMPARE(launcherState().EntryComments[1][1], QStringLiteral("表示テスト"));
    // In Shift-JIS the second byte of 表 is 0x5C, the same as a backslash, so code that handled the
    // path byte by byte before decoding would damage it.
    QCOMPARE(launcherState().EntryFiles[1][1], QStringLiteral("C:\\データ\\表.lzh"));

    test::MessageRecorder recorder;
    WriteSetting("SEC2", "3a", "新しいコメント", "pvd.ini");
    QVERIFY(recorder.messages().isEmpty());
    // "3a=新しいコメント" and CR LF in code page 932.
    const QByteArray added("3a=\x90\x56\x82\xb5\x82\xa2\x83\x52\x83\x81\x83\x93\x83\x67\r\n");
    // The expected bytes add a key line without a section header, so the fixture has to end inside
    // SEC2. The old content must survive byte for byte, and the new line must use the file's
    // encoding, not UTF-8.
    QCOMPARE(settings.read(), test::shiftJisCatalogue() + added);
}

void TestSettings::valueOutsideShiftJisIsRefused_data()
{
    // clang-format off
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("character");
    QTest::newRow("emoji") << "絵文字 😀" << "😀";
    // Stored, it would come back as U+FF5E "～": a path that does not exist.
    QTest::newRow("wave dash") << "C:\\データ\\第1〜5話.lzh" << "〜";
    // Code page 932 decodes its own dash to U+2015, so this U+2014 would not come back as the same
    // character.
    QTest::newRow("em dash") << "A—B" << "—";
    // clang-format on
}

void TestSettings::valueOutsideShiftJisIsRefused()
{
    QFETCH(QString, value);
    QFETCH(QString, character);
    test::TemporarySettings settings;
    settings.write(test::shiftJisCatalogue());
    test::MessageRecorder recorder;
    WriteSetting("SEC1", "1b", value, "pvd.ini");
    // Comparing the whole list checks the count as well: exactly one message, naming the character
    // that cannot be stored.
    QCOMPARE(recorder.texts(),
             QStringList{"INIファイルが書き込めません\n「" + character + "」はファイルの文字コードで表せません。"});
    QCOMPARE(settings.read(), test::shiftJisCatalogue());
}

void TestSettings::failedSaveLeavesTheFileAsItWas_data()
{
    QTest::addColumn<QString>("comment");
    QTest::addColumn<QString>("dataFile");
    QTest::addColumn<QString>("cause");
    // The two values before the bad one are valid, so a save that stored values one by one would
    // already have changed the file.
    QTest::newRow("third value too long") << "new comment"
                                          << "/" + QString(299, u'p') << "値が255バイトを超えています（300バイト）。";
    QTest::newRow("second value with a line break") << "two\nlines"
                                                    << "/data/new.lzh"
                                                    << "値に改行が含まれています。";
}

// A SAVE writes its three values at once: when one cannot be stored, none is, and the
// message comes once.
void TestSettings::failedSaveLeavesTheFileAsItWas()
{
    QFETCH(QString, comment);
    QFETCH(QString, dataFile);
    QFETCH(QString, cause);
    test::TemporarySettings settings;
    // SECNAME and 7a exist and 7b does not, so a partial save would show either as a replaced
    // value or as an added line.
    const QByteArray before("[SEC3]\r\nSECNAME=old\r\n7a=old comment\r\n");
    settings.write(before);
    test::MessageRecorder recorder;
    WriteSettings({{"SEC3", "SECNAME", "new name"}, {"SEC3", "7a", comment}, {"SEC3", "7b", dataFile}}, "pvd.ini");
    QCOMPARE(recorder.texts(), QStringList{writeFailureMessage() + '\n' + cause});
    QCOMPARE(settings.read(), before);
    // The form that returns the failure shows nothing itself.
    QVERIFY(!writeSettingsUnreported(
                 {{"SEC3", "SECNAME", "new name"}, {"SEC3", "7a", comment}, {"SEC3", "7b", dataFile}}, "pvd.ini")
                 .ok());
    // The count is still the one message from WriteSettings above.
    QCOMPARE(recorder.texts().size(), 1);
    QCOMPARE(settings.read(), before);
}

// The generated main creates the application object that initTestCase needs. The moc file is
// included below because the Q_OBJECT class is declared in a source file, not in a header.
QTEST_MAIN(TestSettings)
#include "test_settings.moc"
