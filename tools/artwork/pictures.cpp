/*
 * Builds the pictures in memory as palette indices, leaving file formats to the caller. An
 * animation frame combines a text mask, made once by frameTextMask, with the frame number: the
 * mask picks the blue or the yellow half of the palette, and the number shifts the index within
 * that half. The logo and the icon are painted back to front, since a later set() replaces an
 * earlier one, so the order of their loops is part of the drawing. scaledNearest works on a
 * finished picture and keeps its palette.
 */
#include "pictures.h"

#include <algorithm>
#include <array>
#include <iterator>
#include <string_view>

namespace artwork {

namespace {

// a mod b for b > 0, never negative.
int floorMod(int a, int b)
{
    // % takes the sign of a, so -3 % 8 is -3; adding 8 gives 5. For a positive remainder the
    // second % removes the added b again.
    return ((a % b) + b) % b;
}

int ceilHalf(int y)
{
    // Pairs the rows as 0, then 1 and 2, then 3 and 4: for y of 0, 1, 2, 3 the result is 0, 1, 1,
    // 2. Holds for y >= 0.
    return (y + 1) / 2;
}

// Both horizontal scales match the two-column stripes that frame() makes with x / 2; another value
// would let a dot straddle stripes.
constexpr int titleScaleX = 2;
constexpr int titleScaleY = 3;
constexpr int creditScale = 2;

// A mask line centred across the frame, on an even column so that every dot of a glyph,
// two columns wide, falls within one stripe.
int centredLeft(int width)
{
    // Clearing the lowest bit rounds down to even: a width of 100 gives 37, then 36.
    return ((frameWidth - width) / 2) & ~1;
}

} // namespace

Palette framePalette()
{
    Palette palette;
    for (int i = 0; i < 8; ++i) {
        // The last level, at i = 7, is 0xFF, so the cast loses nothing. Both halves must run from
        // dark to bright in equal steps, because frame() animates by moving the index.
        const auto level = static_cast<std::uint8_t>(0x8F + 0x10 * i);
        palette[static_cast<std::size_t>(i)] = {0, 0, level};
        palette[static_cast<std::size_t>(8 + i)] = {level, level, 0};
    }
    return palette;
}

std::string frameTitle(const std::string& version)
{
    return "PVD Ver " + version;
}

std::string frameCredit()
{
    return "(C)2026 PVD";
}

Mask frameTextMask(const std::string& version)
{
    const std::string title = frameTitle(version);
    const std::string credit = frameCredit();
    const int titleHeight = (glyphRows - 1) * titleScaleY;  // no descenders in the title
    const int creditHeight = (glyphRows - 1) * creditScale; // nor in the credit
    // Equal gaps above, between and below the lines. The title is placed from the top and the
    // credit from the bottom, so rows lost in the division widen the middle gap.
    const int gap = (frameHeight - titleHeight - creditHeight) / 3;

    Mask mask(frameWidth, frameHeight);
    drawText(mask, centredLeft(textWidth(title, titleScaleX)), gap, title, titleScaleX, titleScaleY);
    drawText(mask, centredLeft(textWidth(credit, creditScale)), frameHeight - gap - creditHeight, credit, creditScale,
             creditScale);
    return mask;
}

IndexedImage frame(int frame, const Mask& text)
{
    IndexedImage image(frameWidth, frameHeight, framePalette());
    for (int y = 0; y < frameHeight; ++y)
        for (int x = 0; x < frameWidth; ++x) {
            // Row 3 takes entry 4 - 1 - 2 = 1 in frame 1, and row 1 takes 4 - 2 - 1 = 1 in frame
            // 2: the band has risen two rows. Text at column 0 takes entries 9, 8 and 15 in frames
            // 1 to 3, wrapping within the yellows. As both formulas are modulo 8, frame 8 leads
            // back into frame 1 without a jump.
            const int entry = text.at(x, y) ? 8 + floorMod(x / 2 + 2 - frame, 8) : floorMod(4 - frame - ceilHalf(y), 8);
            image.set(x, y, static_cast<std::uint8_t>(entry));
        }
    return image;
}

IndexedImage logo()
{
    // One grey column plus five steps of 24 makes 121; 23 rows and a grey row on either side make
    // 25.
    constexpr int width = 121;
    constexpr int height = 25;
    constexpr int tile = 23; // squares one pixel apart, with a pixel of grey around them
    constexpr int bevel = 2;
    struct TileColours
    {
        std::uint8_t face;
        std::uint8_t shade;
    };
    constexpr TileColours tiles[] = {
        {Red, DarkRed}, {Yellow, DarkYellow}, {Green, DarkGreen}, {Blue, DarkBlue}, {Cyan, DarkCyan},
    };
    constexpr char letter[] = "P";
    constexpr int letterScale = 2;

    // The letter is drawn once in tile coordinates and stamped on each tile below.
    Mask glyph(tile, tile);
    const int letterWidth = textWidth(letter, letterScale);
    const int letterHeight = (glyphRows - 1) * letterScale;
    drawText(glyph, (tile - letterWidth + 1) / 2, (tile - letterHeight + 1) / 2, letter, letterScale, letterScale);

    IndexedImage image(width, height, vgaPalette(), LightGrey);
    int left = 1;
    const int top = 1;
    for (const TileColours& colours : tiles) {
        // Light from the top left: the rim is white above the diagonal from the top-right to the
        // bottom-left corner and the tile's dark shade below it.
        for (int y = 0; y < tile; ++y)
            for (int x = 0; x < tile; ++x) {
                // The smallest distance to the four edges decides the rim. With tile 23, (1, 10)
                // is rim and white, as 11 <= 22; (21, 10) is rim and shaded, as 31 > 22. The two
                // corners on the diagonal sum to 22 and are white.
                const bool rim = std::min({x, y, tile - 1 - x, tile - 1 - y}) < bevel;
                const std::uint8_t rimColour = x + y <= tile - 1 ? std::uint8_t{White} : colours.shade;
                image.set(left + x, top + y, rim ? rimColour : colours.face);
            }
        // One pass is enough: a dot's shadow falls on a pixel visited later, so if that pixel
        // belongs to the letter it is painted black afterwards.
        for (int y = 0; y < tile; ++y)
            for (int x = 0; x < tile; ++x)
                if (glyph.at(x, y)) {
                    image.set(left + x + 1, top + y + 1, colours.shade);
                    image.set(left + x, top + y, Black);
                }
        left += tile + 1;
    }
    return image;
}

IndexedImage icon()
{
    constexpr int size = 32;
    constexpr std::uint8_t bands[] = {Cyan, White, Blue, Red}; // from the edge inwards
    constexpr int corner = 5;
    // Bold capitals of their own, two-pixel strokes: the font's one-dot strokes are too thin
    // to read at this size.
    constexpr int letterHeight = 14;
    using Letter = std::array<std::string_view, letterHeight>;
    // The rows of a letter must be equally long, since its width is taken from row 0.
    constexpr Letter name[] = {
        {"####.", "#####", "##.##", "##.##", "##.##", "#####", "####.", "##...", "##...", "##...", "##...", "##...",
         "##...", "##..."},
        {"##...##", "##...##", "##...##", "##...##", "##...##", ".##.##.", ".##.##.", ".##.##.", ".##.##.", "..###..",
         "..###..", "..###..", "..###..", "...#..."},
        {"####.", "#####", "##.##", "##.##", "##.##", "##.##", "##.##", "##.##", "##.##", "##.##", "##.##", "##.##",
         "#####", "####."},
    };
    constexpr int letterGap = 1;
    constexpr int slantStep = 5; // rows per pixel of slant, leaning right towards the top
    constexpr int slant = (letterHeight - 1) / slantStep;
    constexpr int shadow = 1;

    IndexedImage image(size, size, vgaPalette(), Yellow);
    const int bandCount = static_cast<int>(std::size(bands));
    for (int i = 0; i < bandCount; ++i) {
        // Each band is a ring one pixel thick, drawn as four sides; the side length shrinks from
        // 32 to 26.
        const int extent = size - 2 * i;
        image.fillRect(i, i, extent, 1, bands[i]);
        image.fillRect(i, size - 1 - i, extent, 1, bands[i]);
        image.fillRect(i, i, 1, extent, bands[i]);
        image.fillRect(size - 1 - i, i, 1, extent, bands[i]);
    }
    // Painted after the bands so that the squares cover them.
    image.fillRect(size - corner, 0, corner, corner, Green);
    image.fillRect(0, size - corner, corner, corner, Green);

    const int field = size - 2 * bandCount;
    // Starts one gap short because the loop adds a gap after the last letter too. Here 2 + 1 - 1 +
    // 6 + 8 + 6 = 22, which in a field of 24 puts left at 5.
    int nameWidth = slant + shadow - letterGap;
    for (const Letter& letter : name)
        nameWidth += static_cast<int>(letter[0].size()) + letterGap;
    const int left = bandCount + (field - nameWidth) / 2;
    const int top = bandCount + (field - letterHeight - shadow) / 2;
    Mask ink(size, size);
    int letterLeft = left;
    for (const Letter& letter : name) {
        // Integer division makes the slant in steps: rows 0 to 3 move right by two pixels, rows 4
        // to 8 by one, and rows 9 to 13 stay.
        for (int row = 0; row < letterHeight; ++row)
            for (std::size_t column = 0; column < letter[row].size(); ++column)
                if (letter[row][column] == '#')
                    ink.set(letterLeft + static_cast<int>(column) + (letterHeight - 1 - row) / slantStep, top + row);
        letterLeft += static_cast<int>(letter[0].size()) + letterGap;
    }
    // The whole name is in the mask by now, so one letter's shadow cannot darken its neighbour;
    // pixels that are ink themselves are skipped.
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
            if (ink.at(x - shadow, y - shadow) && !ink.at(x, y))
                image.set(x, y, DarkMagenta);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
            if (ink.at(x, y))
                image.set(x, y, Magenta);
    return image;
}

IndexedImage scaledNearest(const IndexedImage& image, int size)
{
    IndexedImage scaled(size, size, image.palette);
    // Division rounds down, so the source index stays below the image's side. From 32 to 48,
    // columns 0 to 5 read 0, 0, 1, 2, 2, 3: even source columns are doubled, odd ones are not. A
    // source that is not square would be stretched.
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
            scaled.set(x, y, image.at(x * image.width / size, y * image.height / size));
    return scaled;
}

} // namespace artwork
