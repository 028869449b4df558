/*
 * Serialises an indexed picture into the bytes of a bitmap or icon file. Both encoders first turn
 * the pixels into bytes, because the headers state sizes that must be known before they are
 * written, then append headers, palette and pixel data in file order through a Writer. The info
 * header, palette and packed-row helpers are shared by the two formats; run-length coding is for
 * bitmaps alone. Palette indices must be below 16, as each gets one nibble.
 */
#include "windows_bitmap.h"

#include <algorithm>

namespace artwork {

namespace {

constexpr std::uint32_t fileHeaderSize = 14;
constexpr std::uint32_t infoHeaderSize = 40;
constexpr std::uint32_t paletteSize = 16 * 4;
constexpr std::uint32_t biRgb = 0;
constexpr std::uint32_t biRle4 = 2;

// Collects bytes in little-endian order, as Windows files need whatever the host's byte order:
// u16(0x0102) appends 02 01.
class Writer
{
public:
    void u8(std::uint32_t value) { m_bytes.push_back(static_cast<std::uint8_t>(value)); }
    void u16(std::uint32_t value)
    {
        u8(value & 0xFF);
        u8((value >> 8) & 0xFF);
    }
    void u32(std::uint32_t value)
    {
        u16(value & 0xFFFF);
        u16(value >> 16);
    }
    void bytes(const std::vector<std::uint8_t>& bytes) { m_bytes.insert(m_bytes.end(), bytes.begin(), bytes.end()); }
    // Moves the buffer out, so this is the last call on a Writer.
    std::vector<std::uint8_t> take() { return std::move(m_bytes); }

private:
    std::vector<std::uint8_t> m_bytes;
};

// Fields go out in the order of BITMAPINFOHEADER, 40 bytes in all. A positive height tells readers
// that the bottom row comes first, which is the order both pixel encoders use.
void writeInfoHeader(Writer& out, std::int32_t width, std::int32_t height, std::uint32_t compression,
                     std::uint32_t imageSize)
{
    out.u32(infoHeaderSize);
    out.u32(static_cast<std::uint32_t>(width));
    out.u32(static_cast<std::uint32_t>(height));
    out.u16(1); // planes
    out.u16(4); // bits per pixel
    out.u32(compression);
    out.u32(imageSize);
    out.u32(0); // no resolution given
    out.u32(0);
    out.u32(16); // colours used
    out.u32(0);  // all of them important
}

void writePalette(Writer& out, const Palette& palette)
{
    // Entries are stored as blue, green, red and a zero byte, four bytes each, which is what
    // paletteSize counts on.
    for (const Rgb& colour : palette) {
        out.u8(colour.blue);
        out.u8(colour.green);
        out.u8(colour.red);
        out.u8(0);
    }
}

// Two pixels to a byte, the left one in the high nibble, each row padded to four bytes.
std::vector<std::uint8_t> packedRows(const IndexedImage& image)
{
    // Rounds the row's bits up to whole 32-bit words: 121 pixels are 484 bits, so 16 words or 64
    // bytes, of which 61 hold pixels.
    const int stride = ((image.width * 4 + 31) / 32) * 4;
    std::vector<std::uint8_t> rows;
    for (int y = image.height - 1; y >= 0; --y) {
        // Starts at zero, which the |= below relies on; padding and the spare nibble of an odd
        // width stay zero.
        std::vector<std::uint8_t> row(static_cast<std::size_t>(stride));
        for (int x = 0; x < image.width; ++x)
            row[static_cast<std::size_t>(x / 2)] |= static_cast<std::uint8_t>(image.at(x, y) << (x % 2 == 0 ? 4 : 0));
        rows.insert(rows.end(), row.begin(), row.end());
    }
    return rows;
}

// BI_RLE4. An encoded run (count, two nibbles) repeats the two colours alternately; a
// literal stretch (0, count, nibbles, padded to a 16-bit boundary) must be at least three
// pixels long. Stretches where no run of four or more starts go out literally.
std::vector<std::uint8_t> rle4(const IndexedImage& image)
{
    constexpr int longestRun = 255;
    constexpr int worthARun = 4;
    Writer out;
    for (int y = image.height - 1; y >= 0; --y) {
        const auto pixel = [&](int x) { return image.at(x, y); };
        // Length of the alternating run starting at x, capped at what the count byte can hold.
        // Even offsets are compared with the first pixel and odd ones with the second, so 3 7 3 7
        // 7 gives 4, and a single colour counts as well. The second pixel is compared with itself,
        // so a run is at least 2 unless x is the last in the row.
        const auto runAt = [&](int x) {
            int length = 1;
            while (x + length < image.width && length < longestRun && pixel(x + length) == pixel(x + length % 2))
                ++length;
            return length;
        };
        // For a length of 1 the next pixel may lie beyond the row, so the low nibble is zero
        // instead.
        const auto pair = [&](int x, int length) {
            return static_cast<std::uint32_t>(pixel(x) << 4 | (length > 1 ? pixel(x + 1) : 0));
        };
        int x = 0;
        while (x < image.width) {
            const int run = runAt(x);
            if (run >= worthARun) {
                out.u8(static_cast<std::uint32_t>(run));
                out.u8(pair(x, run));
                x += run;
                continue;
            }
            const int start = x;
            // Stops at the row's end, at 255 pixels or where a worthwhile run begins. The first
            // test passes, since run was just found too short, so x advances and the outer loop
            // ends.
            while (x < image.width && x - start < longestRun && runAt(x) < worthARun)
                ++x;
            const int length = x - start;
            // After a zero byte, the values 0, 1 and 2 are escape codes and not counts. One or two
            // pixels fit an encoded run whatever their colours.
            if (length < 3) {
                out.u8(static_cast<std::uint32_t>(length));
                out.u8(pair(start, length));
                continue;
            }
            out.u8(0);
            out.u8(static_cast<std::uint32_t>(length));
            // Five pixels a to e become 00 05 ab cd e0 00: three bytes of nibbles, then one to
            // reach the 16-bit boundary.
            const int byteCount = (length + 1) / 2;
            for (int i = 0; i < byteCount; ++i) {
                const int left = start + 2 * i;
                // x is now the end of the stretch, so an odd length leaves the last low nibble
                // zero.
                out.u8(static_cast<std::uint32_t>(pixel(left) << 4 | (left + 1 < x ? pixel(left + 1) : 0)));
            }
            if (byteCount % 2 != 0)
                out.u8(0);
        }
        out.u8(0); // end of line
        out.u8(0);
    }
    out.u8(0); // end of bitmap
    out.u8(1);
    return out.take();
}

} // namespace

std::vector<std::uint8_t> encodeBitmap(const IndexedImage& image, Compression compression)
{
    const std::vector<std::uint8_t> pixels = compression == Compression::Rle4 ? rle4(image) : packedRows(image);
    // 14 + 40 + 64 = 118, where the pixels start. A 121 × 25 picture without compression has 25
    // rows of 64 bytes, so the file is 1718 bytes.
    const std::uint32_t offset = fileHeaderSize + infoHeaderSize + paletteSize;
    const auto pixelBytes = static_cast<std::uint32_t>(pixels.size());

    Writer out;
    out.u8('B');
    out.u8('M');
    out.u32(offset + pixelBytes);
    out.u32(0); // reserved
    out.u32(offset);
    writeInfoHeader(out, image.width, image.height, compression == Compression::Rle4 ? biRle4 : biRgb, pixelBytes);
    writePalette(out, image.palette);
    out.bytes(pixels);
    return out.take();
}

std::vector<std::uint8_t> encodeIcon(const IndexedImage& image)
{
    // A 6-byte header and one 16-byte entry; the image follows at once, so this is also its
    // offset.
    constexpr std::uint32_t directorySize = 6 + 16;
    const std::vector<std::uint8_t> colours = packedRows(image);
    // The mask has one bit per pixel, and its rows are padded to four bytes too: 32 pixels take 4
    // bytes.
    const int maskStride = ((image.width + 31) / 32) * 4;
    const std::vector<std::uint8_t> mask(static_cast<std::size_t>(maskStride * image.height), 0);
    const auto imageBytes = static_cast<std::uint32_t>(colours.size() + mask.size());

    Writer out;
    out.u16(0); // reserved
    out.u16(1); // an icon
    out.u16(1); // one image
    out.u8(static_cast<std::uint32_t>(image.width));
    out.u8(static_cast<std::uint32_t>(image.height));
    out.u8(16); // colours
    out.u8(0);  // reserved
    out.u16(1); // planes
    out.u16(4); // bits per pixel
    // The entry's size covers info header, palette, colours and mask, as an icon image has no
    // bitmap file header. For 32 × 32 that is 40 + 64 + 512 + 128 = 744.
    out.u32(infoHeaderSize + paletteSize + imageBytes);
    out.u32(directorySize);
    // The height counts the colour rows and the mask rows together.
    writeInfoHeader(out, image.width, 2 * image.height, biRgb, imageBytes);
    writePalette(out, image.palette);
    out.bytes(colours);
    out.bytes(mask);
    return out.take();
}

} // namespace artwork
