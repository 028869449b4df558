// The kind of a viewer program told from its headers: small images of each kind, whole and
// cut short, written to real files and read back.
#include "test_support.h"

#include "launching/program_kind.h"

#include <QDir>
#include <QFile>
#include <QTest>

using launching::ProgramKind;

// Makes the enum known to Qt's meta types, which the table's ProgramKind column and its QFETCH
// need.
Q_DECLARE_METATYPE(launching::ProgramKind)

namespace {

// Stores the low byte first, as these headers do: 0x14c becomes 4c 01. Both offset and offset + 1
// must lie inside the image.
void put16(QByteArray& image, qsizetype offset, quint16 value)
{
    image[offset] = char(value & 0xff);
    image[offset + 1] = char(value >> 8);
}

// A DOS header of one page and four paragraphs, whose e_lfanew is `newHeader`, in an image
// of `size` bytes.
QByteArray dosImage(qsizetype size, quint32 newHeader = 0)
{
    QByteArray image(size, '\0');
    image.replace(0, 2, "MZ");
    put16(image, 0x02, 0x90);
    put16(image, 0x04, 1);
    // Header sizes count in paragraphs of 16 bytes, so 4 means 64 bytes, 0x40, the whole DOS
    // header.
    put16(image, 0x08, 4);
    // e_lfanew takes the four bytes from 0x3C to 0x3F, so a shorter image has no room for it and
    // newHeader is ignored.
    if (size >= 0x40) {
        put16(image, 0x3C, quint16(newHeader & 0xffff));
        put16(image, 0x3E, quint16(newHeader >> 16));
    }
    return image;
}

// A PE image of `machine` and optional header `magic` whose header is at 0x80.
QByteArray peImage(quint16 machine, quint16 magic, qsizetype size = 0x200)
{
    QByteArray image = dosImage(size, 0x80);
    // The length is given because a plain C string would end at the first NUL and lose the
    // signature's last two bytes.
    image.replace(0x80, 4, QByteArray("PE\0\0", 4));
    put16(image, 0x84, machine);
    // The signature takes 4 bytes and the file header 20, so the optional header, which begins
    // with its magic, starts 24 bytes in, at 0x98.
    put16(image, 0x80 + 24, magic);
    return image;
}

QByteArray neImage()
{
    QByteArray image = dosImage(0x100, 0x80);
    image.replace(0x80, 2, "NE");
    return image;
}

} // namespace

class TestProgramKind : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void kindOfTheHeader_data();
    void kindOfTheHeader();
    void whatIsNoRegularFileIsNative();
};

void TestProgramKind::kindOfTheHeader_data()
{
    QTest::addColumn<QByteArray>("image");
    QTest::addColumn<ProgramKind>("kind");

    const QByteArray pe64 = peImage(0x8664, 0x20b);
    const QByteArray pe32 = peImage(0x14c, 0x10b);
    QByteArray signatureOfThree = pe32;
    // Overwrites the last of the four signature bytes, giving "PE\0X"; all else stays a valid
    // PE32.
    signatureOfThree[0x83] = 'X';
    // A PE signature really stands at 0x20, but an offset below 0x40 points into the DOS header
    // itself and must not be followed.
    QByteArray intoTheDosHeader = dosImage(0x100, 0x20);
    intoTheDosHeader.replace(0x20, 4, QByteArray("PE\0\0", 4));
    QByteArray noPages = pe32;
    put16(noPages, 0x04, 0);
    QByteArray headerBeyondTheFile = dosImage(0x40);
    // 8 paragraphs are 128 bytes, twice the 64 of the file.
    put16(headerBeyondTheFile, 0x08, 8);
    QByteArray shortDosHeader = dosImage(0x30);
    // 2 paragraphs are 32 bytes, which fit in the 48 of the file, so the header is sound although
    // it has no e_lfanew.
    put16(shortDosHeader, 0x08, 2);
    QByteArray headerTooSmall = dosImage(0x40);
    put16(headerTooSmall, 0x08, 1);

    QTest::newRow("PE32+ for x86-64") << pe64 << ProgramKind::Windows64;
    QTest::newRow("PE32 for i386") << pe32 << ProgramKind::Windows32;
    QTest::newRow("NE, 16-bit Windows") << neImage() << ProgramKind::Windows16;
    // The magic lies at bytes 152 and 153, so 154 bytes are the fewest that still tell the kind.
    QTest::newRow("PE32 cut right after its optional header's magic") << pe32.left(0x80 + 26) << ProgramKind::Windows32;
    QTest::newRow("DOS: no new header named") << dosImage(0x100) << ProgramKind::Dos;
    QTest::newRow("DOS: a DOS header only") << dosImage(0x40) << ProgramKind::Dos;
    QTest::newRow("DOS: DOS fields, shorter than the whole DOS header") << shortDosHeader << ProgramKind::Dos;
    QTest::newRow("DOS: the new header's offset beyond the file") << dosImage(0x100, 0x1000) << ProgramKind::Dos;
    QTest::newRow("DOS: the new header's offset into the DOS header") << intoTheDosHeader << ProgramKind::Dos;
    QTest::newRow("DOS: PE and a third byte that is no NUL") << signatureOfThree << ProgramKind::Dos;
    // 138 bytes hold the machine, at 132, but only part of the file header; that is a broken PE
    // and not a DOS program.
    QTest::newRow("damaged: PE cut inside its file header") << pe32.left(0x80 + 10) << ProgramKind::Damaged;
    QTest::newRow("damaged: PE cut after its signature") << pe32.left(0x84) << ProgramKind::Damaged;
    QTest::newRow("damaged: i386 with the magic of PE32+") << peImage(0x14c, 0x20b) << ProgramKind::Damaged;
    QTest::newRow("damaged: x86-64 with the magic of PE32") << peImage(0x8664, 0x10b) << ProgramKind::Damaged;
    QTest::newRow("damaged: a machine no runner has (ARM64)") << peImage(0xaa64, 0x20b) << ProgramKind::Damaged;
    QTest::newRow("damaged: DOS header of no pages") << noPages << ProgramKind::Damaged;
    QTest::newRow("damaged: DOS header longer than the file") << headerBeyondTheFile << ProgramKind::Damaged;
    QTest::newRow("damaged: DOS header shorter than its fields") << headerTooSmall << ProgramKind::Damaged;
    QTest::newRow("damaged: cut inside the DOS fields") << dosImage(0x40).left(20) << ProgramKind::Damaged;
    QTest::newRow("damaged: MZ alone") << QByteArray("MZ") << ProgramKind::Damaged;
    // Read as a header, the letters "er" at 0x08 are 0x7265, or 29285 paragraphs, far more than
    // the 29 bytes of this text.
    QTest::newRow("damaged: a text that begins with MZ")
        << QByteArray("MZ is where the notes begin.\n") << ProgramKind::Damaged;
    // The literal is split because E is a hex digit, and "\x7fE" would be read as one escape.
    QTest::newRow("native: ELF") << QByteArray("\x7f"
                                               "ELF\x02\x01\x01",
                                               7)
                                 << ProgramKind::Native;
    QTest::newRow("native: a script") << QByteArray("#!/bin/sh\nexit 0\n") << ProgramKind::Native;
    QTest::newRow("native: ZM, the letters the other way") << QByteArray("ZM") + pe32.mid(2) << ProgramKind::Native;
    QTest::newRow("native: an empty file") << QByteArray() << ProgramKind::Native;
}

void TestProgramKind::kindOfTheHeader()
{
    QFETCH(QByteArray, image);
    QFETCH(ProgramKind, kind);
    // Each image is judged twice, from memory with its size and then from a file, so both ways
    // must agree.
    QCOMPARE(launching::programKindOf(image, image.size()), kind);
    const test::TemporarySettings scratch;
    const QString file = scratch.root() + "/VIEWER.EXE";
    QVERIFY(test::writeFile(file, image, true));
    QCOMPARE(launching::programKind(QFile::encodeName(file)), kind);
}

void TestProgramKind::whatIsNoRegularFileIsNative()
{
    const test::TemporarySettings scratch;
    QVERIFY(QDir().mkpath(scratch.root() + "/DOLVU.EXE"));
    QCOMPARE(launching::programKind(QFile::encodeName(scratch.root() + "/DOLVU.EXE")), ProgramKind::Native);
    // A path that cannot be read as a file is no error here: it counts as native, like the folder
    // above.
    QCOMPARE(launching::programKind(QFile::encodeName(scratch.root() + "/MISSING.EXE")), ProgramKind::Native);
}

QTEST_GUILESS_MAIN(TestProgramKind)
#include "test_program_kind.moc"
