// The pictures the program embeds, as drawn at build time: the About box's eight frames and
// logo strip and the program's icon, read back from the bytes and decoded by Qt.
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QList>
#include <QTest>

#include <array>

namespace {

// Reads the embedded images through the Qt resource system and checks each picture twice: as raw
// bytes, with the header fields, sizes and palette at fixed offsets, and as a QImage decoded by
// Qt. The byte checks go through the small readers and dibHeader(). The pixel checks on the frames
// work on palette entries rather than colours, so a shade can be compared by arithmetic modulo 8.
// The tests share no state: each loads what it needs, and the helpers only gather pixels or runs
// of rows for the tests to judge.
constexpr int frameWidth = 175;
constexpr int frameHeight = 50;
// A BMP file header of 14 bytes and an info header of 40; with the 64 palette bytes after them the
// pixels start at offset 118.
constexpr int bitmapHeaderSize = 14 + 40;
constexpr int paletteSize = 16 * 4;

// Gives an empty array when the resource cannot be opened, so tests that read bytes at fixed
// offsets check the size first.
QByteArray resource(const QString& name)
{
    QFile file(QStringLiteral(":/artwork/") + name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QString frameName(int frame)
{
    return QStringLiteral("frame%1.bmp").arg(frame);
}

// Little-endian, low byte first. The cast to quint8 matters where char is signed: a byte FF would
// otherwise widen to all ones and overwrite the high byte. The bytes 76 00 give 118. Both offset
// and offset + 1 must lie inside the array.
quint32 u16(const QByteArray& bytes, int offset)
{
    return quint32(quint8(bytes[offset])) | quint32(quint8(bytes[offset + 1])) << 8;
}

quint32 u32(const QByteArray& bytes, int offset)
{
    return u16(bytes, offset) | u16(bytes, offset + 2) << 16;
}

// Width and height are signed in the header: a bitmap stored top row first has a negative height,
// so -50 is stored as FFFFFFCE and comes back as -50 here, not as a huge number.
qint32 s32(const QByteArray& bytes, int offset)
{
    return qint32(u32(bytes, offset));
}

// A BITMAPINFOHEADER and the 16-entry palette after it, as stored.
struct DibHeader
{
    quint32 size;
    qint32 width;
    qint32 height;
    quint32 planes;
    quint32 bitCount;
    quint32 compression;
    quint32 imageSize;
    quint32 coloursUsed;
    QList<QRgb> palette;
};

// `offset` is where the info header starts: 14 in a bitmap file, 22 in the icon. The caller makes
// sure that the header and 64 bytes of palette follow it.
DibHeader dibHeader(const QByteArray& bytes, int offset)
{
    // The values fill the members in the order they are declared, so the two orders must stay in
    // step. The eight bytes at offsets 24 to 31, the resolution, are skipped.
    DibHeader header{u32(bytes, offset),      s32(bytes, offset + 4),  s32(bytes, offset + 8),
                     u16(bytes, offset + 12), u16(bytes, offset + 14), u32(bytes, offset + 16),
                     u32(bytes, offset + 20), u32(bytes, offset + 32), {}};
    for (int entry = 0; entry < 16; ++entry) {
        // The palette is found from the size the header states, not from an assumed 40.
        const int at = offset + int(header.size) + 4 * entry;
        header.palette << qRgb(quint8(bytes[at + 2]), quint8(bytes[at + 1]), quint8(bytes[at])); // stored B, G, R, 0
        // Plain 0 matches no expected colour, not even black: qRgb() sets alpha to 255, which
        // makes black FF000000.
        if (bytes[at + 3] != 0)
            header.palette.last() = 0; // a non-zero reserved byte shows as a wrong colour
    }
    return header;
}

// Eight blues, then eight yellows, each from dark to bright.
QList<QRgb> framePalette()
{
    // Bit 3 of an entry's number picks the half and the low three bits the shade, which the frame
    // tests rely on. Entry 10 is 8 + 2, the third yellow, AFAF00.
    return {0xFF00008F, 0xFF00009F, 0xFF0000AF, 0xFF0000BF, 0xFF0000CF, 0xFF0000DF, 0xFF0000EF, 0xFF0000FF,
            0xFF8F8F00, 0xFF9F9F00, 0xFFAFAF00, 0xFFBFBF00, 0xFFCFCF00, 0xFFDFDF00, 0xFFEFEF00, 0xFFFFFF00};
}

// The order counts as well as the colours, since whole colour tables are compared: light grey is
// entry 7 and the darker grey entry 8.
QList<QRgb> vgaPalette()
{
    return {qRgb(0, 0, 0),       qRgb(128, 0, 0),   qRgb(0, 128, 0),   qRgb(128, 128, 0),
            qRgb(0, 0, 128),     qRgb(128, 0, 128), qRgb(0, 128, 128), qRgb(192, 192, 192),
            qRgb(128, 128, 128), qRgb(255, 0, 0),   qRgb(0, 255, 0),   qRgb(255, 255, 0),
            qRgb(0, 0, 255),     qRgb(255, 0, 255), qRgb(0, 255, 255), qRgb(255, 255, 255)};
}

// Opaque values, as QImage::pixel() returns for an opaque image, so that the two compare equal
// directly.
const QRgb black = qRgb(0, 0, 0);
const QRgb lightGrey = qRgb(192, 192, 192);
const QRgb white = qRgb(255, 255, 255);
const QRgb red = qRgb(255, 0, 0);
const QRgb green = qRgb(0, 255, 0);
const QRgb yellow = qRgb(255, 255, 0);
const QRgb blue = qRgb(0, 0, 255);
const QRgb magenta = qRgb(255, 0, 255);
const QRgb darkMagenta = qRgb(128, 0, 128);
const QRgb cyan = qRgb(0, 255, 255);

// A decoded frame as palette entries; text is where an entry of the yellow half is.
struct Frame
{
    QImage image;
    // Needs an indexed image, and a position inside it; the format is checked in
    // frameFileIsA4BitRle4Bitmap.
    int entry(int x, int y) const { return image.pixelIndex(x, y); }
    bool text(int x, int y) const { return entry(x, y) >= 8; }
};

// Decodes afresh at each call. Naming the format makes Qt use its BMP decoder without guessing. A
// failed load gives a null image instead of stopping the test here, which is why
// frameHasKnownPixels compares the size before it reads a pixel.
Frame decodedFrame(int frame)
{
    QImage image;
    image.loadFromData(resource(frameName(frame)), "BMP");
    return {image};
}

// The rows of a frame that hold text, as runs of consecutive rows (first, last).
QList<std::pair<int, int>> textLines(const Frame& frame)
{
    // Runs come out from top to bottom and never touch: text in rows 5, 6 and 9 gives (5, 6) and
    // (9, 9).
    QList<std::pair<int, int>> lines;
    for (int y = 0; y < frameHeight; ++y) {
        bool ink = false;
        for (int x = 0; x < frameWidth && !ink; ++x)
            ink = frame.text(x, y);
        if (!ink)
            continue;
        // A row directly below the last run lengthens it; after a row without text a new run
        // begins.
        if (!lines.isEmpty() && lines.last().second == y - 1)
            lines.last().second = y;
        else
            lines.append({y, y});
    }
    return lines;
}

// The logo strip: five tiles 23 pixels square, one pixel apart, one pixel in from the edges.
constexpr int tileSize = 23;
// Width in pixels of the lit and shaded border on each side of a tile, which leaves a face 19
// pixels square.
constexpr int tileBevel = 2;
// Each left edge is 24 further on, a tile and its gap. Five tiles, four gaps and a margin at each
// end make 5 * 23 + 4 + 2 = 121, the width of the strip.
constexpr std::array<int, 5> tileLefts{1, 25, 49, 73, 97};

// The one palette entry that every pixel of `pixels` has, or -1 when they differ or there are none.
int commonEntry(const Frame& frame, const QList<QPoint>& pixels)
{
    // No palette entry is negative, so -1 can also mean "none yet". The callers demand an entry of
    // at least 0 or 8, so both an empty list and mixed entries fail there.
    int entry = -1;
    for (const QPoint& pixel : pixels) {
        const int here = frame.entry(pixel.x(), pixel.y());
        if (entry != -1 && here != entry)
            return -1;
        entry = here;
    }
    return entry;
}

// The background pixels of a range of rows, or the text pixels of a range of columns.
QList<QPoint> backgroundOfRows(const Frame& frame, int first, int last)
{
    // Both `first` and `last` are included. Leaving out the text lets a band be judged where
    // letters cross it.
    QList<QPoint> pixels;
    for (int y = first; y <= last; ++y)
        for (int x = 0; x < frameWidth; ++x)
            if (!frame.text(x, y))
                pixels << QPoint(x, y);
    return pixels;
}
QList<QPoint> textOfColumns(const Frame& frame, int first, int last)
{
    QList<QPoint> pixels;
    for (int x = first; x <= last; ++x)
        for (int y = 0; y < frameHeight; ++y)
            if (frame.text(x, y))
                pixels << QPoint(x, y);
    return pixels;
}

} // namespace

// Qt Test runs the private slots, and a slot whose name ends in _data supplies the rows for the
// test of the same name, so the two must be renamed together.
class TestArtwork : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void frameFileIsA4BitRle4Bitmap_data();
    void frameFileIsA4BitRle4Bitmap();
    void frameHasKnownPixels_data();
    void frameHasKnownPixels();
    void frameBackgroundIsBandsTwoRowsHighDarkeningDownwards_data();
    void frameBackgroundIsBandsTwoRowsHighDarkeningDownwards();
    void frameTextIsStripesTwoColumnsWideBrighteningRightwards_data();
    void frameTextIsStripesTwoColumnsWideBrighteningRightwards();
    void textIsTwoLinesWithTheSameShapesInEveryFrame();
    void eachFrameIsTheOneBeforeOneShadeDarker_data();
    void eachFrameIsTheOneBeforeOneShadeDarker();
    void logoIsAnUncompressedStandardPaletteBitmap();
    void logoShowsFiveBevelledTilesWithOneLetter();
    void iconFileIsOneOpaque16ColourImage();
    void iconShowsTheNameFramedByBands();
    void iconPngsAreTheIconEnlargedPixelForPixel_data();
    void iconPngsAreTheIconEnlargedPixelForPixel();
};

void TestArtwork::frameFileIsA4BitRle4Bitmap_data()
{
    // clang-format off
    QTest::addColumn<int>("frame");
    // Frames are numbered from 1, as in their file names. Two other tests take their rows from
    // this function and fetch the column as an int called "frame".
    for (int frame = 1; frame <= 8; ++frame)
        QTest::addRow("frame %d", frame) << frame;
    // clang-format on
}

void TestArtwork::frameFileIsA4BitRle4Bitmap()
{
    QFETCH(int, frame);
    const QByteArray bytes = resource(frameName(frame));
    // A failed check returns from the test, so the fixed offsets below are read only when the
    // headers and palette are there.
    QVERIFY(bytes.size() > bitmapHeaderSize + paletteSize);
    QCOMPARE(bytes.left(2), QByteArray("BM"));
    QCOMPARE(u32(bytes, 2), quint32(bytes.size()));
    QCOMPARE(u32(bytes, 10), quint32(bitmapHeaderSize + paletteSize)); // pixels right after the palette

    const DibHeader header = dibHeader(bytes, 14);
    QCOMPARE(header.size, 40u);
    QCOMPARE(header.width, frameWidth);
    QCOMPARE(header.height, frameHeight); // positive: bottom row first, as RLE requires
    QCOMPARE(header.planes, 1u);
    QCOMPARE(header.bitCount, 4u);
    QCOMPARE(header.compression, 2u); // BI_RLE4
    QCOMPARE(header.imageSize, quint32(bytes.size() - bitmapHeaderSize - paletteSize));
    // Eight pixels of 4 bits fill four bytes, and rows are padded to that: (175 + 7) / 8 * 4 is 88
    // bytes a row, 4400 for the 50 rows.
    QVERIFY(header.imageSize < quint32((frameWidth + 7) / 8 * 4 * frameHeight)); // smaller than unpacked rows
    // In a 4-bit bitmap 0 stands for the full 16 colours, so both values say the same.
    QVERIFY(header.coloursUsed == 0 || header.coloursUsed == 16);
    QCOMPARE(header.palette, framePalette());
    // The length is given because the literal starts with a zero byte, at which a plain C string
    // would end.
    QCOMPARE(bytes.right(2), QByteArray("\x00\x01", 2)); // end of bitmap

    // No format is named this time, so Qt has to recognise the file by itself. The format is asked
    // for before read(), since afterwards the image is used up.
    QImageReader reader(QStringLiteral(":/artwork/") + frameName(frame));
    QCOMPARE(reader.format(), QByteArray("bmp"));
    const QImage image = reader.read();
    QVERIFY2(!image.isNull(), qPrintable(reader.errorString()));
    QCOMPARE(image.size(), QSize(frameWidth, frameHeight));
    // Qt widens the 4-bit entries to one byte each but keeps them as entries, which is what
    // Frame::entry() depends on.
    QCOMPARE(image.format(), QImage::Format_Indexed8);
    QCOMPARE(image.colorTable(), framePalette());
}

void TestArtwork::frameHasKnownPixels_data()
{
    // Palette entries 0-7 are the blues, 8-15 the yellows, each from dark to bright. The
    // first line of text starts at column 28, row 5, in every frame.
    // clang-format off
    QTest::addColumn<int>("frame");
    // Positions are in the decoded image, with row 0 at the top, although the file stores the
    // bottom row first.
    QTest::addColumn<QPoint>("pixel");
    QTest::addColumn<int>("entry");
    QTest::newRow("frame 1, top row, a band of its own")         << 1 << QPoint(0, 0)   << 3;
    QTest::newRow("frame 1, row 1, right edge")                  << 1 << QPoint(174, 1) << 2;
    QTest::newRow("frame 1, row 2, in the band of row 1")        << 1 << QPoint(0, 2)   << 2;
    QTest::newRow("frame 1, row 3, the next band down")          << 1 << QPoint(0, 3)   << 1;
    QTest::newRow("frame 1, row 5, the darkest blue")            << 1 << QPoint(0, 5)   << 0;
    QTest::newRow("frame 1, row 7, wrapped to the brightest")    << 1 << QPoint(0, 7)   << 7;
    // Row 49 is 25 bands below row 0, and 3 - 25 = -22, which is 2 modulo 8.
    QTest::newRow("frame 1, bottom row, a band of its own")      << 1 << QPoint(174, 49) << 2;
    QTest::newRow("frame 1, text at column 28")                  << 1 << QPoint(28, 5)  << 15;
    QTest::newRow("frame 1, text at column 29, same stripe")     << 1 << QPoint(29, 5)  << 15;
    QTest::newRow("frame 1, text at column 30, wrapped")         << 1 << QPoint(30, 5)  << 8;
    // Three stripes right of column 28: 15 + 3 = 18, which wraps within the yellows to 10.
    QTest::newRow("frame 1, text at column 34")                  << 1 << QPoint(34, 5)  << 10;
    QTest::newRow("frame 2, top row")                            << 2 << QPoint(0, 0)   << 2;
    QTest::newRow("frame 2, row 2")                              << 2 << QPoint(0, 2)   << 1;
    QTest::newRow("frame 2, text at column 28")                  << 2 << QPoint(28, 5)  << 14;
    QTest::newRow("frame 2, text at column 30, moved right")     << 2 << QPoint(30, 5)  << 15;
    QTest::newRow("frame 4, top row, the darkest blue")          << 4 << QPoint(0, 0)   << 0;
    QTest::newRow("frame 5, top row, the brightest blue")        << 5 << QPoint(0, 0)   << 7;
    QTest::newRow("frame 8, top row")                            << 8 << QPoint(0, 0)   << 4;
    // Seven frames on from frame 1, each one shade darker: 2 - 7 = -5, which is 3 modulo 8.
    QTest::newRow("frame 8, bottom row")                         << 8 << QPoint(174, 49) << 3;
    QTest::newRow("frame 8, text at column 28, darkest yellow")  << 8 << QPoint(28, 5)  << 8;
    // clang-format on
}

void TestArtwork::frameHasKnownPixels()
{
    QFETCH(int, frame);
    QFETCH(QPoint, pixel);
    QFETCH(int, entry);
    const Frame decoded = decodedFrame(frame);
    QCOMPARE(decoded.image.size(), QSize(frameWidth, frameHeight));
    // The entry and its colour are checked separately, so a right entry with a wrong palette fails
    // too.
    QCOMPARE(decoded.entry(pixel.x(), pixel.y()), entry);
    QCOMPARE(decoded.image.pixel(pixel), framePalette()[entry]);
}

void TestArtwork::frameBackgroundIsBandsTwoRowsHighDarkeningDownwards_data()
{
    frameFileIsA4BitRle4Bitmap_data();
}

void TestArtwork::frameBackgroundIsBandsTwoRowsHighDarkeningDownwards()
{
    QFETCH(int, frame);
    const Frame decoded = decodedFrame(frame);
    // The bands: row 0, rows 1-2, 3-4, ..., 47-48, and row 49; each one colour across.
    QList<std::pair<int, int>> bands{{0, 0}};
    // The tops run 1, 3, ..., 47: 24 bands of two rows, which with the single rows 0 and 49 cover
    // all 50.
    for (int top = 1; top < frameHeight - 1; top += 2)
        bands.append({top, top + 1});
    bands.append({frameHeight - 1, frameHeight - 1});
    // -1 while there is no band above. The first band need only be one blue; its exact shade is
    // pinned by frameHasKnownPixels.
    int above = -1;
    for (const auto& [top, bottom] : bands) {
        const int entry = commonEntry(decoded, backgroundOfRows(decoded, top, bottom));
        QVERIFY2(entry >= 0 && entry < 8, qPrintable(QStringLiteral("rows %1-%2: one blue").arg(top).arg(bottom)));
        if (above != -1)
            QCOMPARE(entry, above == 0 ? 7 : above - 1); // one shade darker, the darkest followed by the brightest
        above = entry;
    }
}

void TestArtwork::frameTextIsStripesTwoColumnsWideBrighteningRightwards_data()
{
    frameFileIsA4BitRle4Bitmap_data();
}

void TestArtwork::frameTextIsStripesTwoColumnsWideBrighteningRightwards()
{
    QFETCH(int, frame);
    const Frame decoded = decodedFrame(frame);
    int textPixels = 0;
    int left = -1; // the entry of the last stripe with text, and where it was
    int leftColumn = 0;
    // Stripes start at even columns. Those without text are skipped, while `left` and `leftColumn`
    // keep the last one that had some.
    for (int column = 0; column < frameWidth; column += 2) {
        const QList<QPoint> pixels = textOfColumns(decoded, column, column + 1);
        if (pixels.isEmpty())
            continue;
        textPixels += int(pixels.size());
        const int entry = commonEntry(decoded, pixels);
        QVERIFY2(entry >= 8, qPrintable(QStringLiteral("columns %1-%2: one yellow").arg(column).arg(column + 1)));
        if (left != -1) {
            // From entry 15 at column 28 to entry 10 at column 34 is three stripes: (10 - 15 + 24)
            // % 8 = 3. Adding 8 * stripes keeps the left side of % positive, as C++ would
            // otherwise give a negative remainder.
            const int stripes = (column - leftColumn) / 2; // each stripe to the right one shade brighter
            QCOMPARE((entry - left + 8 * stripes) % 8, stripes % 8);
        }
        left = entry;
        leftColumn = column;
    }
    // Without this a frame with no text would pass, as the loop would have compared nothing.
    QVERIFY(textPixels > 300);
}

void TestArtwork::textIsTwoLinesWithTheSameShapesInEveryFrame()
{
    const Frame first = decodedFrame(1);
    // The layout is checked on frame 1 alone; the comparison at the end, pixel by pixel, carries
    // it over to the other seven.
    const QList<std::pair<int, int>> lines = textLines(first);
    QCOMPARE(lines.size(), 2);
    QVERIFY(lines[0].first > 0);
    QVERIFY(lines[1].second < frameHeight - 1);
    for (const auto& [top, bottom] : lines)
        QVERIFY2(bottom - top + 1 >= 7, "a line of text is at least seven rows high");
    // With the row checks above, this shows that no letter touches an edge and is cut off there.
    for (int y = 0; y < frameHeight; ++y) {
        QVERIFY(!first.text(0, y));
        QVERIFY(!first.text(frameWidth - 1, y));
    }

    for (int frame = 2; frame <= 8; ++frame) {
        const Frame other = decodedFrame(frame);
        for (int y = 0; y < frameHeight; ++y)
            for (int x = 0; x < frameWidth; ++x)
                if (other.text(x, y) != first.text(x, y))
                    QFAIL(qPrintable(QStringLiteral("frame %1 differs from frame 1 in its text at (%2, %3)")
                                         .arg(frame)
                                         .arg(x)
                                         .arg(y)));
    }
}

void TestArtwork::eachFrameIsTheOneBeforeOneShadeDarker_data()
{
    // clang-format off
    QTest::addColumn<int>("frame");
    QTest::addColumn<int>("next");
    for (int frame = 1; frame <= 7; ++frame)
        QTest::addRow("frame %d to frame %d", frame, frame + 1) << frame << frame + 1;
    // Closes the circle: eight steps of one shade lead back to the start, so the frames can repeat
    // without a jump.
    QTest::addRow("frame 8 to frame 1") << 8 << 1;
    // clang-format on
}

void TestArtwork::eachFrameIsTheOneBeforeOneShadeDarker()
{
    QFETCH(int, frame);
    QFETCH(int, next);
    const Frame before = decodedFrame(frame);
    const Frame after = decodedFrame(next);
    const QList<QRgb> palette = framePalette();
    int wraps = 0;
    for (int y = 0; y < frameHeight; ++y)
        for (int x = 0; x < frameWidth; ++x) {
            // The half stays and only the shade moves, so a blue never turns yellow.
            const int group = before.entry(x, y) & 8;
            const int shade = before.entry(x, y) & 7;
            // Adding 7 steps back by one without going below zero: entry 10 becomes 8 + (2 + 7) %
            // 8 = 9, and entry 8 becomes 15.
            const int expected = group + (shade + 7) % 8;
            QCOMPARE(after.entry(x, y), expected);
            // The colours are compared as well, so the test also shows that a lower entry really
            // is darker. Blue decides for the blues, whose red is 0 throughout.
            const QRgb was = palette[before.entry(x, y)];
            const QRgb is = palette[after.entry(x, y)];
            if (shade == 0) {
                ++wraps; // the darkest becomes the brightest
                QVERIFY(qBlue(is) > qBlue(was) || qRed(is) > qRed(was));
            } else {
                QVERIFY(qBlue(is) < qBlue(was) || qRed(is) < qRed(was));
            }
        }
    // Proves that the wrap from darkest to brightest occurred and was checked.
    QVERIFY(wraps > 0);
}

void TestArtwork::logoIsAnUncompressedStandardPaletteBitmap()
{
    const QByteArray bytes = resource(QStringLiteral("logo.bmp"));
    QVERIFY(bytes.size() > bitmapHeaderSize + paletteSize);
    QCOMPARE(bytes.left(2), QByteArray("BM"));
    QCOMPARE(u32(bytes, 2), quint32(bytes.size()));
    // Rows are padded to 32 bits: 121 pixels take 484 bits, which round up to 16 units of four
    // bytes, 64 bytes. With 25 rows the file is 118 + 1600 = 1718 bytes.
    const quint32 rowBytes = (121 * 4 + 31) / 32 * 4;
    QCOMPARE(u32(bytes, 10), quint32(bitmapHeaderSize + paletteSize));
    QCOMPARE(quint32(bytes.size()), bitmapHeaderSize + paletteSize + rowBytes * 25);

    const DibHeader header = dibHeader(bytes, 14);
    QCOMPARE(header.width, 121);
    QCOMPARE(header.height, 25);
    QCOMPARE(header.planes, 1u);
    QCOMPARE(header.bitCount, 4u);
    QCOMPARE(header.compression, 0u); // BI_RGB
    QCOMPARE(header.palette, vgaPalette());

    QImage image;
    QVERIFY(image.loadFromData(bytes, "BMP"));
    QCOMPARE(image.size(), QSize(121, 25));
    QCOMPARE(image.colorTable(), vgaPalette());
}

void TestArtwork::logoShowsFiveBevelledTilesWithOneLetter()
{
    QImage image;
    QVERIFY(image.loadFromData(resource(QStringLiteral("logo.bmp")), "BMP"));
    QCOMPARE(image.pixel(0, 0), lightGrey);
    QCOMPARE(image.pixel(120, 24), lightGrey);

    const std::array<QRgb, 5> faces{red, yellow, green, blue, cyan};
    QList<QPoint> firstLetter;
    for (int tile = 0; tile < 5; ++tile) {
        // Tiles start at row 1, hence the 1 added to each vertical position below; row 12 is the
        // middle of a tile.
        const int left = tileLefts[size_t(tile)];
        const QRgb face = faces[size_t(tile)];
        QCOMPARE(image.pixel(left - 1, 12), lightGrey); // the gap before the tile
        QCOMPARE(image.pixel(left, 1), white);          // lit from the top left
        // The second column is white too, so the lit edge is as wide as tileBevel.
        QCOMPARE(image.pixel(left + 1, 12), white);
        // The shade is read from the right edge instead of being named: it must recur at the
        // bottom and be darker than the face, which for the blue tile means a grey value below 39.
        const QRgb shade = image.pixel(left + tileSize - 1, 12);
        QCOMPARE(image.pixel(left + 12, 1 + tileSize - 1), shade); // shaded at the bottom right
        QVERIFY(qGray(shade) < qGray(face));
        // The outermost face pixels at two opposite corners, (3, 3) and (21, 21) in the first
        // tile, so the bevel is no wider than two pixels.
        QCOMPARE(image.pixel(left + tileBevel, 1 + tileBevel), face);
        QCOMPARE(image.pixel(left + tileSize - 1 - tileBevel, 1 + tileSize - 1 - tileBevel), face);

        QList<QPoint> letter; // the black strokes on the face, relative to the tile
        // Positions are relative to the tile and gathered row by row, so the lists of two tiles
        // are equal when the letter has the same shape and place in both.
        for (int y = tileBevel; y < tileSize - tileBevel; ++y)
            for (int x = tileBevel; x < tileSize - tileBevel; ++x)
                if (image.pixel(left + x, 1 + y) == black)
                    letter << QPoint(x, y);
        // Five empty lists would be equal as well; this makes sure there is a letter to compare.
        QVERIFY(letter.size() > 20);
        if (tile == 0)
            firstLetter = letter;
        QCOMPARE(letter, firstLetter);
    }
}

void TestArtwork::iconFileIsOneOpaque16ColourImage()
{
    const QByteArray bytes = resource(QStringLiteral("pvd.ico"));
    // 22 bytes is the icon directory: 6 of header and 16 for its one entry. The image follows
    // without the 14-byte file header of a bitmap.
    QVERIFY(bytes.size() > 22 + 40 + paletteSize);
    QCOMPARE(u16(bytes, 0), 0u); // reserved
    QCOMPARE(u16(bytes, 2), 1u); // an icon
    QCOMPARE(u16(bytes, 4), 1u); // one image
    QCOMPARE(quint8(bytes[6]), quint8(32));
    QCOMPARE(quint8(bytes[7]), quint8(32));
    QCOMPARE(quint8(bytes[8]), quint8(16)); // colours
    QCOMPARE(u16(bytes, 10), 1u);           // planes
    QCOMPARE(u16(bytes, 12), 4u);           // bits per pixel
    QCOMPARE(u32(bytes, 14), quint32(bytes.size() - 22));
    QCOMPARE(u32(bytes, 18), 22u);

    const DibHeader header = dibHeader(bytes, 22);
    QCOMPARE(header.size, 40u);
    QCOMPARE(header.width, 32);
    QCOMPARE(header.height, 64); // colour rows and mask rows
    QCOMPARE(header.bitCount, 4u);
    QCOMPARE(header.compression, 0u);
    QCOMPARE(header.palette, vgaPalette());
    // Two pixels to a byte give 512 bytes of colour. The mask has one bit a pixel, four bytes a
    // row, 128 in all, so the file is 22 + 40 + 64 + 512 + 128 = 766 bytes.
    const int colourBytes = 32 * 32 / 2;
    const int maskBytes = 32 * 4;
    QCOMPARE(bytes.size(), 22 + 40 + paletteSize + colourBytes + maskBytes);
    // A mask bit of 0 marks an opaque pixel.
    QCOMPARE(bytes.right(maskBytes), QByteArray(maskBytes, '\0')); // no transparent pixel

    QImage image;
    QVERIFY(image.loadFromData(bytes, "ICO"));
    QCOMPARE(image.size(), QSize(32, 32));
    const QList<QRgb> vga = vgaPalette();
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            QCOMPARE(qAlpha(image.pixel(x, y)), 255);
            QVERIFY(vga.contains(image.pixel(x, y) | 0xFF000000u));
        }
}

void TestArtwork::iconShowsTheNameFramedByBands()
{
    QImage image;
    QVERIFY(image.loadFromData(resource(QStringLiteral("pvd.ico")), "ICO"));
    // In this format pixel() reports alpha as 255, so comparing with the colour constants compares
    // the colour alone.
    image = image.convertToFormat(QImage::Format_RGB32);
    const auto at = [&](int x, int y) { return image.pixel(x, y); };

    const std::array<QRgb, 4> bands{cyan, white, blue, red}; // from the edge inwards
    // Each band is one pixel wide and is sampled halfway along all four sides, then on the
    // diagonal from top left to bottom right.
    for (int i = 0; i < 4; ++i) {
        QCOMPARE(at(i, 16), bands[size_t(i)]);
        QCOMPARE(at(31 - i, 16), bands[size_t(i)]);
        QCOMPARE(at(16, i), bands[size_t(i)]);
        QCOMPARE(at(16, 31 - i), bands[size_t(i)]);
        QCOMPARE(at(i, i), bands[size_t(i)]);           // top left: no corner
        QCOMPARE(at(31 - i, 31 - i), bands[size_t(i)]); // bottom right: no corner
    }
    // The other diagonal: here green corners take the place of the bands.
    for (int i = 0; i < 4; ++i) {
        QCOMPARE(at(31 - i, i), green); // top right
        QCOMPARE(at(i, 31 - i), green); // bottom left
    }

    // The field: yellow, the letters bright magenta, each shadow pixel down and right of one.
    int letterPixels = 0;
    // Start values outside the icon, so the first letter pixel replaces both; afterwards they hold
    // the highest and lowest rows of the letters.
    int top = 32;
    int bottom = -1;
    // Rows and columns 5 to 26, inside the bands; 4 and 27, next to the innermost band, are not
    // required to have a field colour.
    for (int y = 5; y < 27; ++y)
        for (int x = 5; x < 27; ++x) {
            const QRgb pixel = at(x, y);
            QVERIFY(pixel == yellow || pixel == magenta || pixel == darkMagenta);
            // The check goes one way only: each shadow pixel needs a letter pixel up and left of
            // it, but a letter pixel need not cast a shadow.
            if (pixel == darkMagenta)
                QCOMPARE(at(x - 1, y - 1), magenta);
            if (pixel == magenta) {
                ++letterPixels;
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
        }
    QVERIFY(letterPixels > 100);
    QVERIFY2(bottom - top + 1 >= 12, "large letters");
}

void TestArtwork::iconPngsAreTheIconEnlargedPixelForPixel_data()
{
    // clang-format off
    QTest::addColumn<int>("size");
    // At 32 the picture must equal the icon itself; 48 is the one size that is not a whole
    // multiple of it.
    for (int size : {32, 48, 64, 128, 256})
        QTest::addRow("%d pixels", size) << size;
    // clang-format on
}

void TestArtwork::iconPngsAreTheIconEnlargedPixelForPixel()
{
    QFETCH(int, size);
    QImage icon;
    QVERIFY(icon.loadFromData(resource(QStringLiteral("pvd.ico")), "ICO"));
    QImage png;
    QVERIFY(png.loadFromData(resource(QStringLiteral("pvd_%1.png").arg(size)), "PNG"));
    QCOMPARE(png.size(), QSize(size, size));
    QVERIFY(!png.hasAlphaChannel());
    // Each pixel is traced back to the icon by a division that rounds down, so no blended colour
    // passes. At 256 an icon pixel covers 8 by 8; at 48 the columns 0 to 5 come from icon columns
    // 0, 0, 1, 2, 2, 3.
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
            if (png.pixel(x, y) != icon.pixel(x * 32 / size, y * 32 / size))
                QFAIL(qPrintable(QStringLiteral("pixel (%1, %2) differs from the icon's").arg(x).arg(y)));
}

// QImage works without a GUI application, so the test needs no display.
QTEST_GUILESS_MAIN(TestArtwork)
#include "test_artwork.moc"
