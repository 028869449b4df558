/*
 * Holds a picture as one palette index per pixel, stored row by row; fillRect() draws through
 * set(), so both clip at the edges.
 */
#include "indexed_image.h"

namespace artwork {

Palette vgaPalette()
{
    // Pixels refer to these entries by position, so reordering them changes the colours of images
    // drawn with fixed indices.
    return {{
        {0x00, 0x00, 0x00},
        {0x80, 0x00, 0x00},
        {0x00, 0x80, 0x00},
        {0x80, 0x80, 0x00},
        {0x00, 0x00, 0x80},
        {0x80, 0x00, 0x80},
        {0x00, 0x80, 0x80},
        {0xC0, 0xC0, 0xC0},
        {0x80, 0x80, 0x80},
        {0xFF, 0x00, 0x00},
        {0x00, 0xFF, 0x00},
        {0xFF, 0xFF, 0x00},
        {0x00, 0x00, 0xFF},
        {0xFF, 0x00, 0xFF},
        {0x00, 0xFF, 0xFF},
        {0xFF, 0xFF, 0xFF},
    }};
}

IndexedImage::IndexedImage(int width, int height, const Palette& palette, std::uint8_t fill)
    : width(width), height(height), palette(palette), pixels(static_cast<std::size_t>(width * height), fill)
{
}

void IndexedImage::set(int x, int y, std::uint8_t index)
{
    // In an image 10 wide, (3, 2) is element 23.
    if (x >= 0 && x < width && y >= 0 && y < height)
        pixels[static_cast<std::size_t>(y * width + x)] = index;
}

void IndexedImage::fillRect(int left, int top, int rectWidth, int rectHeight, std::uint8_t index)
{
    // A rectangle 5 wide from left -2 fills columns 0 to 2.
    for (int y = top; y < top + rectHeight; ++y)
        for (int x = left; x < left + rectWidth; ++x)
            set(x, y, index);
}

} // namespace artwork
