#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace artwork {

struct Rgb
{
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;
};

using Palette = std::array<Rgb, 16>;

// The standard 16-colour palette of Windows bitmaps, in its usual order: black, the eight
// dark colours, light grey (192, 192, 192), dark grey, then the six bright colours and white.
Palette vgaPalette();

// Names of the standard palette's entries.
enum Vga : std::uint8_t {
    Black,
    DarkRed,
    DarkGreen,
    DarkYellow,
    DarkBlue,
    DarkMagenta,
    DarkCyan,
    LightGrey,
    DarkGrey,
    Red,
    Green,
    Yellow,
    Blue,
    Magenta,
    Cyan,
    White,
};

// A picture of 16 colours: one palette index per pixel, row 0 at the top.
struct IndexedImage
{
    IndexedImage(int width, int height, const Palette& palette, std::uint8_t fill = 0);

    std::uint8_t at(int x, int y) const { return pixels[static_cast<std::size_t>(y * width + x)]; }
    // Points outside the picture are left alone, so shapes may be drawn partly off its edge.
    void set(int x, int y, std::uint8_t index);
    void fillRect(int left, int top, int rectWidth, int rectHeight, std::uint8_t index);

    int width;
    int height;
    Palette palette;
    std::vector<std::uint8_t> pixels;
};

} // namespace artwork
