// The profile file service against real files: what reads return, what writes leave on
// disk byte for byte, and the writes it refuses.
#include "test_support.h"

#include "platform/profile_file.h"
#include "platform/profile_format.h"
#include "platform/settings_directory.h"
#include "platform/text_codec.h"

#include <QDir>
#include <QFile>
#include <QTest>

#include <optional>

// Lets these types be used as columns of the test tables and fetched again with QFETCH. The macro
// specializes a Qt template, so it has to stand outside any other namespace and before the first
// use.
Q_DECLARE_METATYPE(platform::WriteFailure)
Q_DECLARE_METATYPE(platform::ProfileValue)

namespace {

// The marker "<default>" tells a missing key from one with an empty value. The size 256 leaves
// room for 255 bytes of text, as the length rows below show. The file name is in capitals here and
// in small letters in write(), so a test that writes and then reads uses both forms.
QString read(const QString& section, const QString& key, const QString& fileName = QStringLiteral("PVD.INI"))
{
    return platform::readProfileString(section, key, QStringLiteral("<default>"), 256, fileName);
}

// Tells only whether the write succeeded; writeStatus() below returns the cause and detail of a
// refusal too.
bool write(const QString& section, const QString& key, const QString& value,
           const QString& fileName = QStringLiteral("pvd.ini"))
{
    return platform::writeProfileString(section, key, value, fileName).ok();
}

// The result of encodeText is dereferenced without a test, so pass only text that Shift-JIS can
// hold.
QByteArray shiftJis(const char* utf8)
{
    return *platform::encodeText(QString::fromUtf8(utf8), platform::TextEncoding::ShiftJis);
}

// Gives the whole status, for the tests that look at why a write was refused.
platform::WriteStatus writeStatus(const QString& section, const QString& key, const QString& value)
{
    return platform::writeProfileString(section, key, value, QStringLiteral("pvd.ini"));
}

} // namespace

// Most of these tests put exact bytes on disk through TemporarySettings, call the service through
// the helpers above and compare either the text read or the bytes left behind. The table tests get
// their rows from the _data slot of the same name.
class TestProfileFile : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void readsValues_data();
    void readsValues();
    void readWithoutFileGivesDefault();
    void utf8IsDecodedAsQtDecodesIt_data();
    void utf8IsDecodedAsQtDecodesIt();
    void writesOnlyItsOwnLine_data();
    void writesOnlyItsOwnLine();
    void writesSeveralValuesInOneEdit_data();
    void writesSeveralValuesInOneEdit();
    void refusesWhatCannotBeStored_data();
    void refusesWhatCannotBeStored();
    void bothNameFormsAddressOneFile();
    void existingFileOfAnyCaseIsUsed();
    void readOnlyFileIsNotWritten();
    void folderThatCannotBeMadeFailsTheWrite();
    void writeKeepsPermissions();
    void changesOnDiskAreSeen();
    void writeWorksOnTheFileAsItIsNow();
    void settingsFolderFollowsXdgConfigHome();
};

// Each row is a whole file, the section and key to look up, and the text that must come back. Rows
// expecting the fallback are those where the key counts as missing.
void TestProfileFile::readsValues_data()
{
    // clang-format off
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("expected");

    const QString path = QStringLiteral("PATH");
    const QString dolvu = QStringLiteral("DOLVU");
    const QString fallback = QStringLiteral("<default>");
    QTest::newRow("plain value") << QByteArray("[DOLVU]\nPATH=/opt/v\n") << dolvu << path << "/opt/v";
    QTest::newRow("missing section") << QByteArray("[OTHER]\nPATH=/opt/v\n") << dolvu << path << fallback;
    // PATHS begins with PATH, so a lookup that compared only the beginning of the name would
    // wrongly find it.
    QTest::newRow("missing key") << QByteArray("[DOLVU]\nPATHS=/opt/v\n") << dolvu << path << fallback;
    // The key exists, so the empty text is returned and not the default.
    QTest::newRow("empty value is not missing") << QByteArray("[DOLVU]\nPATH=\n") << dolvu << path << "";
    // Blanks and tabs are dropped before and inside the brackets, around the key, and at both ends
    // of the value.
    QTest::newRow("blanks around name and value") << QByteArray("  [ DOLVU ]  \n\tPATH = /opt/v \t\n") << dolvu
                                                  << path << "/opt/v";
    QTest::newRow("names ignore case") << QByteArray("[dolvu]\npath=/opt/v\n") << dolvu << path << "/opt/v";
    QTest::newRow("double quotes dropped") << QByteArray("[DOLVU]\nPATH=\"/a b\"\n") << dolvu << path << "/a b";
    QTest::newRow("single quotes dropped") << QByteArray("[DOLVU]\nPATH='/a b'\n") << dolvu << path << "/a b";
    // The order matters: first the outer blanks go, then the quotes, and the blanks between the
    // quotes stay. That is how a value can keep blanks at its ends.
    QTest::newRow("quotes dropped after the blanks") << QByteArray("[DOLVU]\nPATH = \" /a b \" \n") << dolvu << path
                                                     << " /a b ";
    QTest::newRow("one pair of quotes dropped") << QByteArray("[DOLVU]\nPATH=\"\"/a\"\"\n") << dolvu << path
                                                << "\"/a\"";
    QTest::newRow("unmatched quotes kept") << QByteArray("[DOLVU]\nPATH=\"/a b'\n") << dolvu << path << "\"/a b'";
    // A single character cannot be both the opening and the closing quote, so it is part of the
    // value.
    QTest::newRow("lone quote kept") << QByteArray("[DOLVU]\nPATH=\"\n") << dolvu << path << "\"";
    QTest::newRow("quotes inside kept") << QByteArray("[DOLVU]\nPATH=a \"b\" c\n") << dolvu << path << "a \"b\" c";
    // 1A is the old end-of-file mark that some editors leave behind. It is dropped at the end of a
    // value like a blank, while inside a value it is ordinary text.
    QTest::newRow("^Z after the last value") << QByteArray("[DOLVU]\nPATH=/opt/v\x1A") << dolvu << path << "/opt/v";
    QTest::newRow("^Z inside a value kept") << QByteArray("[DOLVU]\nPATH=/a\x1A/b\n") << dolvu << path
                                            << "/a\x1A/b";
    // Only the first equals sign separates key from value, and a semicolon starts a comment only
    // at the start of a line.
    QTest::newRow("first equals splits") << QByteArray("[DOLVU]\nPATH=a=b;c\n") << dolvu << path << "a=b;c";
    QTest::newRow("line without equals is no key") << QByteArray("[DOLVU]\nPATH\n") << dolvu << path << fallback;
    QTest::newRow("comment line") << QByteArray("[DOLVU]\n;PATH=/c\n") << dolvu << path << fallback;
    // A key above the first header belongs to no section and cannot be reached through one.
    QTest::newRow("key above every section") << QByteArray("PATH=/top\n[DOLVU]\n") << dolvu << path << fallback;
    QTest::newRow("first of repeated keys") << QByteArray("[DOLVU]\nPATH=/1\nPATH=/2\n") << dolvu << path << "/1";
    // The search ends at the first section of that name, and the write tests expect the same
    // choice. If the two differed, a value just written would not be the one read back.
    QTest::newRow("first of repeated sections")
        << QByteArray("[DOLVU]\nPATH=/1\n[DOLVU]\nPATH=/2\n") << dolvu << path << "/1";
    QTest::newRow("CR LF lines") << QByteArray("[DOLVU]\r\nPATH=/opt/v\r\nX=1\r\n") << dolvu << path << "/opt/v";
    QTest::newRow("CR lines") << QByteArray("[DOLVU]\rPATH=/opt/v\rX=1\r") << dolvu << path << "/opt/v";
    // CR LF, CR and LF each end a line even within one file, and the last line needs no line end
    // to count.
    QTest::newRow("mixed lines") << QByteArray("[A]\r\nX=1\r[DOLVU]\nPATH=/opt/v") << dolvu << path << "/opt/v";
    // The mark has to be skipped, or the first line would not start with its bracket and the
    // section would be missed.
    QTest::newRow("byte order mark") << QByteArray("\xEF\xBB\xBF[DOLVU]\nPATH=/opt/v\n") << dolvu << path
                                     << "/opt/v";
    // The length is given because a QByteArray made from a bare literal stops at the first NUL: 8
    // bytes of header line, 9 up to "/opt", the NUL, then "/v" and the line end make 21.
    QTest::newRow("NUL ends the value") << QByteArray("[DOLVU]\nPATH=/opt\0/v\n", 21) << dolvu << path << "/opt";
    // These two rows fix the limit from both sides: with a size of 256, 255 bytes pass whole and
    // the 256th is cut off.
    QTest::newRow("255 bytes come back whole") << "[S]\nK=" + QByteArray(255, 'x') + "\n" << "S"
                                               << "K" << QString(255, u'x');
    QTest::newRow("256 bytes come back as 255") << "[S]\nK=" + QByteArray(256, 'x') + "\n" << "S"
                                                << "K" << QString(255, u'x');
    // The limit counts as code page 932 holds the text: "あ" takes two bytes there (three
    // in UTF-8), so 127 of them fit in a UTF-8 file as in a Shift-JIS one.
    QTest::newRow("127 Japanese characters of a UTF-8 file whole")
        << "[S]\nK=" + QString(127, u'あ').toUtf8() + "\n" << "S" << "K" << QString(127, u'あ');
    // 128 characters would take 256 bytes. After 127 of them, 254 bytes, one byte is left, which
    // is too little for another character.
    QTest::newRow("128 Japanese characters of a UTF-8 file cut to 127")
        << "[S]\nK=" + QString(128, u'あ').toUtf8() + "\n" << "S" << "K" << QString(127, u'あ');
    // Two letters and 127 characters make 2 + 254 = 256 bytes. A cut at exactly 255 would split
    // the last character, so it goes whole and 126 stay.
    QTest::newRow("Japanese of a UTF-8 file cut before a split character")
        << "[S]\nK=xx" + QString(127, u'あ').toUtf8() + "\n" << "S" << "K" << "xx" + QString(126, u'あ');
    // Each of these takes three bytes in UTF-8 but one in code page 932. The file holds 256 of
    // them, so just the last one is cut.
    QTest::newRow("half-width katakana count one byte")
        << "[S]\nK=" + QString(255, u'ｱ').toUtf8() + "ｱ\n" << "S" << "K" << QString(255, u'ｱ');
    // An emoji is not in code page 932: it counts its four UTF-8 bytes.
    QTest::newRow("emoji count their UTF-8 length")
        << "[S]\nK=abc" + QString::fromUtf8("😀").repeated(64).toUtf8() + "\n" << "S" << "K"
        << "abc" + QString::fromUtf8("😀").repeated(63);
    QTest::newRow("Japanese section and key") << QByteArray("[日本]\n名前=値\n") << "日本" << "名前" << "値";
    // These bytes are not valid UTF-8, and that is what makes the file be read as Shift-JIS.
    QTest::newRow("Shift-JIS file") << "[SEC1]\r\nSECNAME=" + shiftJis("画像データ") + "\r\n" << "SEC1"
                                    << "SECNAME" << "画像データ";
    // In Shift-JIS "表" ends in the byte 5C; the value must not lose or split it.
    QTest::newRow("Shift-JIS 5C trail byte") << "[S]\r\nK=" + shiftJis("C:\\表\\") + "\r\n" << "S"
                                             << "K" << "C:\\表\\";
    // One letter and 127 double-byte characters come to 1 + 254 = 255 bytes, exactly the limit.
    QTest::newRow("Shift-JIS 255 bytes whole") << "[S]\nK=x" + shiftJis("あ").repeated(127) + "\n" << "S"
                                               << "K" << "x" + QString(127, u'あ');
    // C3 BD is "ý" in UTF-8 and "ﾃｽ" in Shift-JIS: the 95 5C ("表") after it makes the file Shift-JIS.
    QTest::newRow("Shift-JIS known only at a later line")
        << QByteArray("[S]\nK=\xC3\xBD\n" + QByteArray("X=1\n").repeated(500) + "L=\x95\x5C\n") << "S" << "K"
        << "ﾃｽ";
    // The same cut as in the UTF-8 file above: 256 bytes are there, and the character on the
    // boundary is dropped whole, which leaves 254.
    QTest::newRow("Shift-JIS cut at a double-byte boundary")
        << "[S]\nK=xx" + shiftJis("あ").repeated(127) + "\n" << "S" << "K" << "xx" + QString(126, u'あ');
    // The length is given because the third byte is a NUL. Bytes that make no sense before and
    // after the section must not keep its key from being found.
    QTest::newRow("binary garbage around a good line")
        << QByteArray("\x80\xFF\x00\x01garbage\n[DOLVU]\nPATH=/opt/v\n\x80\x80\n", 36) << dolvu << path
        << "/opt/v";
    // The second argument of utf16File chooses the byte order: true for little-endian, false for
    // big-endian.
    QTest::newRow("UTF-16 LE file") << test::utf16File("[DOLVU]\r\nPATH=C:\\表\\DOLVU.EXE\r\n", true) << dolvu << path
                                    << "C:\\表\\DOLVU.EXE";
    QTest::newRow("UTF-16 BE file") << test::utf16File("[DOLVU]\r\nPATH=C:\\表\\DOLVU.EXE\r\n", false) << dolvu << path
                                    << "C:\\表\\DOLVU.EXE";
    // Quotes and the end mark are handled as in a byte file: the mark goes, then the quotes, and
    // the blank inside them stays.
    QTest::newRow("UTF-16 LE file, quotes and ^Z") << test::utf16File("[DOLVU]\nPATH=\"/a \"\x1A", true) << dolvu << path
                                                   << "/a ";
    // The limit does not count the file's own two bytes per unit. One letter and 128 characters
    // make 257 bytes in code page 932, so 127 characters stay, 1 + 254 = 255.
    QTest::newRow("UTF-16 file cut as code page 932 holds it")
        << test::utf16File("[S]\nK=x" + QString(128, u'表') + "\n", true) << "S" << "K" << "x" + QString(127, u'表');
    // A lone surrogate counts three bytes, as a character that code page 932 cannot hold.
    QTest::newRow("UTF-16 file with lone surrogates cut")
        << test::utf16File("[S]\nK=" + QString(90, QChar(0xD800)) + "\n", true) << "S" << "K"
        << QString(85, QChar(0xD800));
    // The extra byte makes the length odd. It cannot form a unit, and the text before it must
    // still be read.
    QTest::newRow("UTF-16 file with a half unit at its end")
        << test::utf16File("[DOLVU]\nPATH=/opt/v\n", true) + 'x' << dolvu << path << "/opt/v";
    // clang-format on
}

void TestProfileFile::readsValues()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, section);
    QFETCH(QString, key);
    QFETCH(QString, expected);
    test::TemporarySettings settings;
    // The bytes reach the disk before the first read, so the row passes through file access,
    // decoding, lookup and length limit together.
    settings.write(file);
    QCOMPARE(read(section, key), expected);
}

void TestProfileFile::readWithoutFileGivesDefault()
{
    test::TemporarySettings settings;
    QCOMPARE(read(QStringLiteral("DOLVU"), QStringLiteral("PATH")), QStringLiteral("<default>"));
    // Reading must not leave an empty file behind as a side effect.
    QVERIFY(!QFile::exists(settings.filePath()));
}

// The rows hold a value only; the test puts it into a small file. They lie on both sides of the
// borders of valid UTF-8, where a decoder of one's own is most likely to differ from Qt's.
void TestProfileFile::utf8IsDecodedAsQtDecodesIt_data()
{
    // clang-format off
    QTest::addColumn<QByteArray>("value");
    QTest::newRow("ASCII") << QByteArray("abcdefg");
    QTest::newRow("kana after ASCII") << QByteArray("abcdefgh\xE3\x81\x82\xE3\x81\x84x");
    // The last four bytes are U+10FFFF, the highest code point there is. The row "above U+10FFFF"
    // goes one further and is invalid.
    QTest::newRow("two, three and four bytes") << QByteArray("\xC2\xA2\xE2\x80\x94\xF0\x9F\x98\x80\xF4\x8F\xBF\xBF");
    QTest::newRow("lowest three-byte form") << QByteArray("\xE0\xA0\x80");
    // Away from the start of the text these three bytes are a character of the value and not a
    // mark to be skipped.
    QTest::newRow("byte order mark inside") << QByteArray("a\xEF\xBB\xBF");
    // ED 9F BF is U+D7FF; the next code point, ED A0 80, is the first surrogate and is invalid in
    // UTF-8, as the row "surrogate" has it.
    QTest::newRow("last character below the surrogates") << QByteArray("\xED\x9F\xBF");
    // C0 AF would spell "/" in two bytes. UTF-8 allows only the shortest form, so this is invalid.
    QTest::newRow("overlong two bytes") << QByteArray("a\xC0\xAF");
    QTest::newRow("overlong three bytes") << QByteArray("a\xE0\x80\xAF");
    QTest::newRow("surrogate") << QByteArray("a\xED\xA0\x80");
    QTest::newRow("above U+10FFFF") << QByteArray("a\xF4\x90\x80\x80");
    QTest::newRow("three-byte form cut at the end") << QByteArray("abc\xE3\x81");
    // The literal is split because a hex escape takes in as many hex digits as follow, and d, e
    // and f are hex digits.
    QTest::newRow("continuation byte alone") << QByteArray("abc\x81" "def");
    QTest::newRow("Shift-JIS") << QByteArray("\x95\x5C\x8e\xa6");
    // E3 announces two continuation bytes, but 41 is a plain letter, so the sequence is broken in
    // its middle.
    QTest::newRow("continuation byte missing") << QByteArray("\xE3\x41\x82");
    // clang-format on
}

// A file is UTF-8 exactly when Qt finds its bytes valid, and its texts are what Qt decodes.
void TestProfileFile::utf8IsDecodedAsQtDecodesIt()
{
    QFETCH(QByteArray, value);
    const QByteArray file = "[S]\nA=1\nK=" + value + "\n";
    // The document is built from the bytes in memory, so no settings file is needed.
    const platform::ProfileDocument document(file);
    const bool valid = QByteArrayView(file).isValidUtf8();
    // Without a UTF-16 mark there are just two outcomes: valid bytes are UTF-8, and one invalid
    // sequence makes the whole file Shift-JIS.
    QCOMPARE(document.encoding(), valid ? platform::TextEncoding::Utf8 : platform::TextEncoding::ShiftJis);
    // The text is compared only for valid bytes, because Qt's UTF-8 decoder is no measure for a
    // Shift-JIS file. The large limit keeps the length cut out of the comparison.
    if (valid)
        QCOMPARE(document.value(u"S", u"K", 1 << 20), QString::fromUtf8(value));
    // The ASCII line before the odd bytes has to stay readable whichever encoding was found.
    QCOMPARE(document.value(u"S", u"A", 255), QStringLiteral("1"));
}

// Each row gives the file before, one value to write, and the exact bytes after. Whatever differs
// between the two columns is what the write may change.
void TestProfileFile::writesOnlyItsOwnLine_data()
{
    // clang-format off
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QByteArray>("after");

    // A default QByteArray is null, which the test takes as no file at all, so this write has to
    // create it.
    QTest::newRow("new file") << QByteArray() << "SEC3" << "7a" << "comment" << QByteArray("[SEC3]\n7a=comment\n");
    // The file mixes LF and CR LF and ends with a line that is no key. Only the value's own bytes
    // may change; the other lines keep their line ends.
    QTest::newRow("value replaced in place")
        << QByteArray("; mine\n[DOLVU]\r\nPATH=/old\r\nX=1\r\n[Z]\nQ\n") << "DOLVU" << "PATH" << "/new"
        << QByteArray("; mine\n[DOLVU]\r\nPATH=/new\r\nX=1\r\n[Z]\nQ\n");
    // The section and key are found whatever their case, and the spelling and blanks already in
    // the file stay, even the two after the value.
    QTest::newRow("spacing of a hand-edited line kept") << QByteArray("[DOLVU]\n  PATH =  /old  \n") << "dolvu"
                                                        << "path" << "/new"
                                                        << QByteArray("[DOLVU]\n  PATH =  /new  \n");
    QTest::newRow("empty value stays a key") << QByteArray("[S]\nK=v\n") << "S" << "K" << ""
                                             << QByteArray("[S]\nK=\n");
    // The new key goes right after the last key of its section, ahead of the comment and the blank
    // line that close it.
    QTest::newRow("key added at the end of its section")
        << QByteArray("[S]\nA=1\n; note\n\n[T]\nB=2\n") << "S" << "C" << "3"
        << QByteArray("[S]\nA=1\nC=3\n; note\n\n[T]\nB=2\n");
    QTest::newRow("key added to an empty section") << QByteArray("[S]\n[T]\n") << "S" << "C" << "3"
                                                   << QByteArray("[S]\nC=3\n[T]\n");
    // The last line gets its missing line end first; otherwise the new key would run on from the
    // old value.
    QTest::newRow("key added after an unterminated last line") << QByteArray("[S]\nA=1") << "S" << "C" << "3"
                                                               << QByteArray("[S]\nA=1\nC=3\n");
    // A new section is set off from the text before it by one empty line.
    QTest::newRow("section added at the end") << QByteArray("[S]\nA=1\n") << "T" << "B" << "2"
                                              << QByteArray("[S]\nA=1\n\n[T]\nB=2\n");
    QTest::newRow("section added after an unterminated last line")
        << QByteArray("[S]\nA=1") << "T" << "B" << "2" << QByteArray("[S]\nA=1\n\n[T]\nB=2\n");
    // Added lines take the line end the file already uses, the empty line before the new section
    // included.
    QTest::newRow("CR LF file gets CR LF lines") << QByteArray("[S]\r\nA=1\r\n") << "T" << "B" << "2"
                                                 << QByteArray("[S]\r\nA=1\r\n\r\n[T]\r\nB=2\r\n");
    QTest::newRow("CR file gets CR lines") << QByteArray("[S]\rA=1\r") << "S" << "B" << "2"
                                           << QByteArray("[S]\rA=1\rB=2\r");
    // Reading also takes the first of repeated sections, so the value written is the one found
    // again.
    QTest::newRow("first of repeated sections is written")
        << QByteArray("[S]\nA=1\n[S]\nA=2\n") << "S" << "A" << "9" << QByteArray("[S]\nA=9\n[S]\nA=2\n");
    // None of these characters needs protection: the line is split at its first equals sign and
    // the rest is the value as it stands.
    QTest::newRow("brackets, equals and semicolons stay inside the value")
        << QByteArray("[S]\nA=1\n") << "S" << "A" << "x]\t[T]=;y" << QByteArray("[S]\nA=x]\t[T]=;y\n");
    // The file was recognized as Shift-JIS by its old value, and the new text is encoded the same
    // way.
    QTest::newRow("Shift-JIS file stays Shift-JIS")
        << "[S]\r\nA=" + shiftJis("古い") + "\r\n" << "S" << "A" << "新しい表"
        << "[S]\r\nA=" + shiftJis("新しい表") + "\r\n";
    QTest::newRow("Japanese into a UTF-8 file") << QByteArray("[S]\nA=1\n") << "S" << "A" << "日本語"
                                                << QByteArray("[S]\nA=日本語\n");
    // The file holds nothing but the mark. It stays in front, and no empty line comes before the
    // section, since there is no text to set it off from.
    QTest::newRow("byte order mark kept") << QByteArray("\xEF\xBB\xBF") << "S" << "A" << "1"
                                          << QByteArray("\xEF\xBB\xBF[S]\nA=1\n");
    // So that they read back as they are, these are stored inside one more pair of quotes.
    QTest::newRow("blank at the end quoted") << QByteArray("[S]\nA=1\n") << "S" << "A" << "/v/TRAIL.EXE "
                                             << QByteArray("[S]\nA=\"/v/TRAIL.EXE \"\n");
    QTest::newRow("blank at the start quoted") << QByteArray("[S]\nA=1\n") << "S" << "A" << " x"
                                               << QByteArray("[S]\nA=\" x\"\n");
    // Reading drops a ^Z at the end of a value just as it drops blanks, so it needs the quotes as
    // well.
    QTest::newRow("tab and ^Z at the ends quoted") << QByteArray("[S]\nA=1\n") << "S" << "A" << "\tx\x1A"
                                                   << QByteArray("[S]\nA=\"\tx\x1A\"\n");
    QTest::newRow("blanks only quoted") << QByteArray("[S]\n") << "S" << "A" << "  "
                                        << QByteArray("[S]\nA=\"  \"\n");
    // Reading takes one pair of quotes off, so a value that has its own pair gets a second one and
    // comes back with the first.
    QTest::newRow("value in double quotes quoted again") << QByteArray("[S]\nA=1\n") << "S" << "A" << "\"x\""
                                                         << QByteArray("[S]\nA=\"\"x\"\"\n");
    // The added pair is of double quotes even when the value is in single ones.
    QTest::newRow("value in single quotes quoted") << QByteArray("[S]\nA=1\n") << "S" << "A" << "'x'"
                                                   << QByteArray("[S]\nA=\"'x'\"\n");
    // A lone quote and quotes of different kinds are not taken off by reading, so they are stored
    // without a second pair.
    QTest::newRow("lone quote as it is") << QByteArray("[S]\nA=1\n") << "S" << "A" << "\""
                                         << QByteArray("[S]\nA=\"\n");
    QTest::newRow("quotes of different kinds as they are") << QByteArray("[S]\nA=1\n") << "S" << "A" << "'x\""
                                                           << QByteArray("[S]\nA='x\"\n");
    // The old quotes belong to the old value and go with it, while the blanks around them belong
    // to the line and stay.
    QTest::newRow("quoted old value replaced whole") << QByteArray("[S]\nA = \"old one\" \n") << "S" << "A" << "new"
                                                     << QByteArray("[S]\nA = new \n");
    QTest::newRow("quoted new key") << QByteArray("[S]\nA=1\n") << "S" << "B" << "x "
                                    << QByteArray("[S]\nA=1\nB=\"x \"\n");
    // 254 letters and a blank are 255 bytes, the most that reads back. The two added quotes make
    // the stored text 257 bytes but do not count, as reading removes them before the limit
    // applies.
    QTest::newRow("255 bytes, quoted, read back whole") << QByteArray("[S]\nA=1\n") << "S" << "A"
                                                        << QString(254, u'x') + ' '
                                                        << "[S]\nA=\"" + QByteArray(254, 'x') + " \"\n";
    // On disk these are 127 x 3 = 381 bytes, but the limit counts two for each in code page 932,
    // which makes 254.
    QTest::newRow("127 Japanese characters into a UTF-8 file")
        << QByteArray("[S]\nA=1\n") << "S" << "A" << QString(127, u'表')
        << "[S]\nA=" + QString(127, u'表').toUtf8() + "\n";
    QTest::newRow("UTF-16 LE file stays UTF-16 LE")
        << test::utf16File("[S]\r\nA=1\r\n", true) << "S" << "A" << "表 " << test::utf16File("[S]\r\nA=\"表 \"\r\n", true);
    QTest::newRow("UTF-16 BE file gets a UTF-16 BE key")
        << test::utf16File("[S]\r\nA=1\r\n", false) << "S" << "B" << "表" << test::utf16File("[S]\r\nA=1\r\nB=表\r\n", false);
    // The unterminated last line, the empty line and the new section come out as in a byte file,
    // in 16-bit units; the emoji becomes a surrogate pair.
    QTest::newRow("UTF-16 LE file gets a UTF-16 LE section")
        << test::utf16File("[S]\nA=1", true) << "T" << "B" << "😀" << test::utf16File("[S]\nA=1\n\n[T]\nB=😀\n", true);
    // A file made on Windows, which reads it in code page 932.
    QTest::newRow("ASCII CR LF file takes Japanese as Shift-JIS")
        << QByteArray("[S]\r\nA=1\r\nB=2\r\n") << "S" << "A" << "ゲーム"
        << "[S]\r\nA=" + shiftJis("ゲーム") + "\r\nB=2\r\n";
    // Code page 932 has no emoji, so the value cannot go in as Shift-JIS. The rest of the file is
    // ASCII, the same in both encodings, so UTF-8 harms nothing.
    QTest::newRow("ASCII CR LF file takes an emoji as UTF-8") << QByteArray("[S]\r\nA=1\r\n") << "S" << "A" << "表😀"
                                                            << QByteArray("[S]\r\nA=表😀\r\n");
    // In Shift-JIS "ﾃｽ" is C3 BD, which is UTF-8 for "ý": the file would be read as UTF-8.
    QTest::newRow("ASCII CR LF file takes what would pass for UTF-8 as UTF-8")
        << QByteArray("[S]\r\nA=1\r\n") << "S" << "A" << "ﾃｽ" << QByteArray("[S]\r\nA=ﾃｽ\r\n");
    // The odd last byte belongs to no unit, so it is carried over behind the changed text.
    QTest::newRow("UTF-16 file keeps its half unit at the end")
        << test::utf16File("[S]\nA=1\n", true) + 'x' << "S" << "A" << "2" << test::utf16File("[S]\nA=2\n", true) + 'x';
    // clang-format on
}

void TestProfileFile::writesOnlyItsOwnLine()
{
    QFETCH(QByteArray, before);
    QFETCH(QString, section);
    QFETCH(QString, key);
    QFETCH(QString, value);
    QFETCH(QByteArray, after);
    test::TemporarySettings settings;
    // Only a null array means that there is no file. An empty but non-null one would be written as
    // an empty file.
    if (!before.isNull())
        settings.write(before);
    QVERIFY(write(section, key, value));
    QCOMPARE(settings.read(), after);
    // Bytes as expected are not enough: the value also has to come back unchanged, which for the
    // quoted rows shows that reading undoes what writing added.
    QCOMPARE(read(section, key), value);
}

// Each row passes a list of values in one call, and the bytes after must be those of a single edit
// of the file.
void TestProfileFile::writesSeveralValuesInOneEdit_data()
{
    // clang-format off
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QList<platform::ProfileValue>>("values");
    QTest::addColumn<QByteArray>("after");
    const QList<platform::ProfileValue> save{{"SEC3", "SECNAME", "three"}, {"SEC3", "7a", "seven"}, {"SEC3", "7b", "/d/7"}};
    // In a new file the keys stand in the order of the list, under one header.
    QTest::newRow("a new file") << QByteArray() << save << QByteArray("[SEC3]\nSECNAME=three\n7a=seven\n7b=/d/7\n");
    // SECNAME is replaced where it is, and the two missing keys follow it inside SEC3, ahead of
    // the next header.
    QTest::newRow("one replaced, two added to the section")
        << QByteArray("[SEC3]\r\nSECNAME=old\r\n[SEC4]\r\n") << save
        << QByteArray("[SEC3]\r\nSECNAME=three\r\n7a=seven\r\n7b=/d/7\r\n[SEC4]\r\n");
    // The file's own order wins: each value is replaced on its line, although the list names them
    // in a different order, and the header stays in small letters.
    QTest::newRow("all three replaced") << QByteArray("[sec3]\n7b = /old \n7a=\nSECNAME=x") << save
                                        << QByteArray("[sec3]\n7b = /d/7 \n7a=seven\nSECNAME=three");
    // C joins S although T comes between them in the list, and the two values for T share one new
    // header. The new sections follow in the order in which the list first names them, T and then
    // U.
    QTest::newRow("added to an unterminated last section and a new section")
        << QByteArray("[S]\nA=1") << QList<platform::ProfileValue>{{"S", "A", "2"}, {"T", "B", "3"}, {"S", "C", "4"}, {"U", "D", "5"}, {"T", "E", "6"}}
        << QByteArray("[S]\nA=2\nC=4\n\n[T]\nB=3\nE=6\n\n[U]\nD=5\n");
    // Names ignore case, so "s" and "b" mean the B given first. The added key keeps the spelling
    // "B" and its value is "z", the last one given.
    QTest::newRow("a key given twice as first given, with the last value") << QByteArray("[S]\nA=1\n")
        << QList<platform::ProfileValue>{{"S", "B", "x"}, {"S", "A", "y"}, {"s", "b", "z"}}
        << QByteArray("[S]\nA=y\nB=z\n");
    // clang-format on
}

void TestProfileFile::writesSeveralValuesInOneEdit()
{
    QFETCH(QByteArray, before);
    QFETCH(QList<platform::ProfileValue>, values);
    QFETCH(QByteArray, after);
    test::TemporarySettings settings;
    if (!before.isNull())
        settings.write(before);
    // One status stands for the whole list.
    QVERIFY(platform::writeProfileStrings(values, QStringLiteral("pvd.ini")).ok());
    QCOMPARE(settings.read(), after);
}

// Each row names the cause expected and a detail: the character that cannot be stored, the length
// in bytes as text, or nothing for the other causes.
void TestProfileFile::refusesWhatCannotBeStored_data()
{
    // clang-format off
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");
    QTest::addColumn<platform::WriteFailure>("cause");
    QTest::addColumn<QString>("detail");
    using platform::WriteFailure;
    const WriteFailure lineBreak = WriteFailure::LineBreak;
    const WriteFailure invalidName = WriteFailure::InvalidName;
    const WriteFailure unrepresentable = WriteFailure::Unrepresentable;
    const WriteFailure tooLong = WriteFailure::TooLong;
    // The two characters are not valid UTF-8, so a write into this file has to stay within
    // Shift-JIS.
    const QByteArray shiftJisFile = "[S]\r\nA=" + QByteArray("\x8c\xc3\x82\xa2") + "\r\n"; // 古い

    const QByteArray utf8File("[S]\nA=1\n");
    // Written as it stands, this value would add a section of its own to the file.
    QTest::newRow("CR LF in the value") << utf8File << "S" << "A" << "x\r\n[NewSec]\r\nnk=nv" << lineBreak << "";
    QTest::newRow("LF in the value") << utf8File << "S" << "A" << "x\nB=2" << lineBreak << "";
    QTest::newRow("CR in the value") << utf8File << "S" << "A" << "x\rB=2" << lineBreak << "";
    // The length 3 keeps the NUL inside the string. Reading ends a value at a NUL, so "y" would be
    // lost; it is refused with the same cause as a line break.
    QTest::newRow("NUL in the value") << utf8File << "S" << "A" << QString::fromUtf16(u"x\0y", 3) << lineBreak << "";
    QTest::newRow("line break in the section") << utf8File << "S\n[T" << "A" << "1" << lineBreak << "";
    // The bracket would end the section name early, and the section could not be found under its
    // full name.
    QTest::newRow("closing bracket in the section") << utf8File << "S]" << "A" << "1" << invalidName << "";
    // Stored as it is, the line would be "A=B=1" and read back as key A with the value "B=1".
    QTest::newRow("equals in the key") << utf8File << "S" << "A=B" << "1" << invalidName << "";
    // Blanks around a name do not count, so a key of one blank is an empty key.
    QTest::newRow("empty key") << utf8File << "S" << " " << "1" << invalidName << "";
    // Half of a surrogate pair is no character and has no valid UTF-8 form, so it is refused even
    // in a UTF-8 file.
    QTest::newRow("lone surrogate") << utf8File << "S" << "A" << QString(QChar(0xD800)) << unrepresentable
                                    << QString(QChar(0xD800));
    // U+FFFD could be encoded, but it usually stands for a character lost in an earlier decoding,
    // so a path that holds it no longer names the real file.
    QTest::newRow("replacement character") << utf8File << "S" << "A" << "/data/\uFFFD.lzh" << unrepresentable
                                           << "\uFFFD";
    // The detail names only the character at fault and leaves out the "x" before it.
    QTest::newRow("emoji into a Shift-JIS file") << shiftJisFile << "S" << "A" << "x😀" << unrepresentable << "😀";
    // Code page 932 holds these as other characters: U+301C comes back as U+FF5E, and so on.
    QTest::newRow("wave dash into a Shift-JIS file") << shiftJisFile << "S" << "A" << "/data/第1〜5話.lzh"
                                                     << unrepresentable << "〜";
    QTest::newRow("not sign into a Shift-JIS file") << shiftJisFile << "S" << "A" << "a¬b" << unrepresentable << "¬";
    QTest::newRow("minus sign into a Shift-JIS file") << shiftJisFile << "S" << "A" << "1−2" << unrepresentable
                                                      << "−";
    // Keys have to survive the encoding just as values do, or they could not be found again.
    QTest::newRow("wave dash in a Shift-JIS key") << shiftJisFile << "S" << "〜" << "1" << unrepresentable << "〜";
    // Without 95 5C ("表") the rest, C3 BD ("ﾃｽ"), is UTF-8 for "ý".
    QTest::newRow("Shift-JIS file whose rest would read as UTF-8")
        << QByteArray("[S]\r\nA=\xC3\xBD\r\nB=\x95\x5C\r\n") << "S" << "B" << "" << WriteFailure::EncodingLost << "";
    // One byte over the limit. The write is refused, because reading would cut the value to 255
    // bytes.
    QTest::newRow("256 bytes") << utf8File << "S" << "A" << QString(256, u'x') << tooLong << "256";
    QTest::newRow("300-byte path") << utf8File << "S" << "A" << "/" + QString(299, u'd') << tooLong << "300";
    // In the file they would take 384 bytes, but the length reported is the one in code page 932,
    // 128 x 2 = 256.
    QTest::newRow("128 Japanese characters in a UTF-8 file") << utf8File << "S" << "A" << QString(128, u'表')
                                                             << tooLong << "256";
    // The blank belongs to the value and counts, 255 + 1 = 256; only the quotes added around it
    // are free.
    QTest::newRow("255 bytes and a blank") << utf8File << "S" << "A" << QString(255, u'x') + ' ' << tooLong
                                           << "256";
    // The limit holds for UTF-16 files too: 64 emoji at four bytes each make 256.
    QTest::newRow("too long into a UTF-16 file") << test::utf16File("[S]\nA=1\n", true) << "S" << "A"
                                                 << QString::fromUtf8("😀").repeated(64) << tooLong << "256";
    // clang-format on
}

void TestProfileFile::refusesWhatCannotBeStored()
{
    QFETCH(QByteArray, before);
    QFETCH(QString, section);
    QFETCH(QString, key);
    QFETCH(QString, value);
    QFETCH(platform::WriteFailure, cause);
    QFETCH(QString, detail);
    test::TemporarySettings settings;
    settings.write(before);
    const platform::WriteStatus status = writeStatus(section, key, value);
    QCOMPARE(status.failure, cause);
    QCOMPARE(status.detail, detail);
    // A refused write must leave the file byte for byte as it was, without a part of the new value
    // in it.
    QCOMPARE(settings.read(), before);
}

// On a file system that tells case apart, the two names could become two files, and half of the
// settings would then be out of reach under each name.
void TestProfileFile::bothNameFormsAddressOneFile()
{
    test::TemporarySettings settings;
    QVERIFY(write(QStringLiteral("DOLVU"), QStringLiteral("PATH"), QStringLiteral("/v"), QStringLiteral("PVD.INI")));
    QVERIFY(write(QStringLiteral("SEC1"), QStringLiteral("SECNAME"), QStringLiteral("n"), QStringLiteral("pvd.ini")));
    // The first write created the file in capitals, and the second found it under the other
    // spelling instead of adding a new one.
    QCOMPARE(QDir(settings.folder()).entryList(QDir::Files), QStringList{QStringLiteral("PVD.INI")});
    QCOMPARE(settings.read(), QByteArray("[DOLVU]\nPATH=/v\n\n[SEC1]\nSECNAME=n\n"));
    QCOMPARE(read(QStringLiteral("SEC1"), QStringLiteral("SECNAME"), QStringLiteral("PVD.INI")), QStringLiteral("n"));
    QCOMPARE(read(QStringLiteral("DOLVU"), QStringLiteral("PATH"), QStringLiteral("pvd.ini")), QStringLiteral("/v"));
}

void TestProfileFile::existingFileOfAnyCaseIsUsed()
{
    test::TemporarySettings settings;
    // A spelling that neither caller uses, so only a search that ignores case can find the file.
    QFile lower(settings.folder() + QStringLiteral("/Pvd.Ini"));
    QVERIFY(lower.open(QIODevice::WriteOnly));
    lower.write("[DOLVU]\nPATH=/mixed\n");
    lower.close();
    QCOMPARE(read(QStringLiteral("DOLVU"), QStringLiteral("PATH")), QStringLiteral("/mixed"));
    QVERIFY(write(QStringLiteral("DOLVU"), QStringLiteral("PATH"), QStringLiteral("/new"), QStringLiteral("PVD.INI")));
    // The write goes to the file found and keeps its name.
    QCOMPARE(QDir(settings.folder()).entryList(QDir::Files), QStringList{QStringLiteral("Pvd.Ini")});
    QCOMPARE(read(QStringLiteral("DOLVU"), QStringLiteral("PATH"), QStringLiteral("pvd.ini")), QStringLiteral("/new"));
}

void TestProfileFile::readOnlyFileIsNotWritten()
{
    test::TemporarySettings settings;
    const QByteArray before("[DOLVU]\nPATH=/old\n");
    settings.write(before);
    // Replacing a file by renaming another over it needs only the right to write in the folder, so
    // a read-only file is respected only if its own permissions are looked at.
    QVERIFY(QFile::setPermissions(settings.filePath(), QFileDevice::ReadOwner | QFileDevice::ReadGroup));
    QCOMPARE(writeStatus(QStringLiteral("DOLVU"), QStringLiteral("PATH"), QStringLiteral("/new")).failure,
             platform::WriteFailure::ReadOnly);
    QCOMPARE(settings.read(), before);
    // Being read-only does not get in the way of reading.
    QCOMPARE(read(QStringLiteral("DOLVU"), QStringLiteral("PATH")), QStringLiteral("/old"));
}

void TestProfileFile::folderThatCannotBeMadeFailsTheWrite()
{
    test::TemporarySettings settings;
    // TemporarySettings has already made the folder, so it has to go before a plain file can take
    // its name.
    QVERIFY(QDir(settings.folder()).removeRecursively());
    QFile blocker(settings.folder());
    QVERIFY(blocker.open(QIODevice::WriteOnly)); // a plain file where the folder belongs
    blocker.close();
    QVERIFY(!write(QStringLiteral("DOLVU"), QStringLiteral("PATH"), QStringLiteral("/new")));
    // The failed write must not remove the plain file to make room for a folder.
    QCOMPARE(QFileInfo(settings.folder()).isFile(), true);
}

void TestProfileFile::writeKeepsPermissions()
{
    test::TemporarySettings settings;
    settings.write("[S]\nA=1\n");
    // Readable and writable for the owner alone. A file newly created in its place would usually
    // get wider rights from the umask.
    const auto privateFile = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    QVERIFY(QFile::setPermissions(settings.filePath(), privateFile));
    QVERIFY(write(QStringLiteral("S"), QStringLiteral("A"), QStringLiteral("2")));
    // On Unix Qt also reports the rights of the current user, which it works out from the owner,
    // group and other bits. They are masked out so that only the stored bits are compared.
    const auto userBits = QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser;
    QCOMPARE(QFile::permissions(settings.filePath()) & ~userBits, privateFile);
}

void TestProfileFile::changesOnDiskAreSeen()
{
    test::TemporarySettings settings;
    settings.write("[S]\nA=1\n");
    QCOMPARE(read(QStringLiteral("S"), QStringLiteral("A")), QStringLiteral("1"));
    settings.write("[S]\nA=2\n"); // same size, rewritten in place by another program
    // A read that kept the earlier contents and trusted an unchanged size would still return "1".
    QCOMPARE(read(QStringLiteral("S"), QStringLiteral("A")), QStringLiteral("2"));
    QFile::remove(settings.filePath());
    // Removal has to be noticed as well: the value goes back to the default and not to the last
    // one read.
    QCOMPARE(read(QStringLiteral("S"), QStringLiteral("A")), QStringLiteral("<default>"));
}

void TestProfileFile::writeWorksOnTheFileAsItIsNow()
{
    test::TemporarySettings settings;
    settings.write("[S]\nA=1\n");
    // This read gives the service the chance to remember the file as it was before the other
    // program changes it.
    QCOMPARE(read(QStringLiteral("S"), QStringLiteral("A")), QStringLiteral("1"));
    settings.write("[S]\nA=1\nB=from another program\n");
    // The new value goes into the file as it is at this moment. A write based on the contents read
    // earlier would drop the line B.
    QVERIFY(write(QStringLiteral("S"), QStringLiteral("A"), QStringLiteral("2")));
    QCOMPARE(settings.read(), QByteArray("[S]\nA=2\nB=from another program\n"));
}

void TestProfileFile::settingsFolderFollowsXdgConfigHome()
{
    test::TemporarySettings settings;
    QCOMPARE(platform::settingsDirectory(), settings.folder());
    // The variable is shared by the whole process, so its value is kept here and put back at the
    // end for the tests and objects that come after.
    const QByteArray saved = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", "relative/path"); // not absolute: ignored
    // The XDG rules accept absolute paths only, so the default folder .config in the user's home
    // is used.
    QCOMPARE(platform::settingsDirectory(), QDir::homePath() + QStringLiteral("/.config/pvd"));
    qputenv("XDG_CONFIG_HOME", saved);
}

// Nothing here needs widgets, so a QCoreApplication is enough and the tests run without a display.
QTEST_GUILESS_MAIN(TestProfileFile)
#include "test_profile_file.moc"
