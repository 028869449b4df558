#pragma once

#include "bitmap_font.h"
#include "indexed_image.h"

#include <string>

namespace artwork {

// The About box's title animation: eight frames of two lines of yellow text over blue bands.
inline constexpr int frameCount = 8;
inline constexpr int frameWidth = 175;
inline constexpr int frameHeight = 50;

// The frames' palette: entries 0 to 7 the blues (0, 0, 0x8F + 0x10 i), darkest first,
// entries 8 to 15 the yellows (0x8F + 0x10 i, 0x8F + 0x10 i, 0).
Palette framePalette();

// Which pixels of a frame are text: the same in every frame. The first line names the
// program and its version ("PVD Ver " + version), the second is the credit.
Mask frameTextMask(const std::string& version);
std::string frameTitle(const std::string& version);
std::string frameCredit();

// Frame `frame` (1 to 8). Background pixels take entry (4 - frame - ceil(y / 2)) mod 8, bands
// that rise two rows a frame; text pixels take 8 + ((floor(x / 2) + 2 - frame) mod 8), stripes
// that move right two columns a frame. So each frame is the one before one shade darker.
IndexedImage frame(int frame, const Mask& text);

// The logo strip, 121 × 25 in the standard palette: five bevelled tiles, red, yellow,
// green, blue and cyan, each bearing the same letter, on the About box's grey.
IndexedImage logo();

// The program's icon, 32 × 32 in the standard palette: "PVD" in slanted bright magenta with a
// dark purple shadow on yellow, framed by cyan, white, blue and red bands, with green
// corners at the top right and the bottom left.
IndexedImage icon();

// `image` enlarged to size × size by repeating pixels (nearest neighbour).
IndexedImage scaledNearest(const IndexedImage& image, int size);

} // namespace artwork
