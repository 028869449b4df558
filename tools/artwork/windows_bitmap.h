#pragma once

#include "indexed_image.h"

#include <cstdint>
#include <vector>

namespace artwork {

enum class Compression {
    None, // BI_RGB: rows of packed pixels, each padded to four bytes
    Rle4, // BI_RLE4: runs of one or two alternating colours and literal stretches
};

// The bytes of a Windows bitmap file of `image` at 4 bits per pixel with its 16-entry
// palette: BITMAPFILEHEADER, BITMAPINFOHEADER, palette, pixels bottom row first.
std::vector<std::uint8_t> encodeBitmap(const IndexedImage& image, Compression compression);

// The bytes of a Windows icon file holding `image` alone at 4 bits per pixel, every pixel
// opaque (an all-clear AND mask). The image must be at most 255 pixels a side.
std::vector<std::uint8_t> encodeIcon(const IndexedImage& image);

} // namespace artwork
