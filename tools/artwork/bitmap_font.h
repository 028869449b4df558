#pragma once

#include <string_view>
#include <vector>

namespace artwork {

// Where a drawing has ink: one flag per pixel, row 0 at the top.
struct Mask
{
    Mask(int width, int height);

    bool at(int x, int y) const; // false outside the mask
    void set(int x, int y);      // points outside are left alone
    bool operator==(const Mask&) const = default;

    int width;
    int height;
    std::vector<bool> bits;
};

// A proportional 5 × 7 font with one row of descent: capitals, small letters, digits, the
// blank and . , : ( ) - / '. Each glyph is `scaleX` × `scaleY` pixels per dot; glyphs are
// one dot apart, a blank is three dots wide.
inline constexpr int glyphRows = 8;

// The width in pixels of `text` drawn at `scaleX`, without a gap after its last glyph.
// Throws std::invalid_argument for a character the font lacks.
int textWidth(std::string_view text, int scaleX);

// Sets the ink of `text` in `mask`, the top-left corner of its first glyph cell at
// (left, top). Throws std::invalid_argument for a character the font lacks.
void drawText(Mask& mask, int left, int top, std::string_view text, int scaleX, int scaleY);

} // namespace artwork
