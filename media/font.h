// SPDX-License-Identifier: BSD-2-Clause
// A tiny built-in 5 x 7 bitmap font for labels and frame counters: digits,
// capital letters and a few signs (lower case is drawn as upper case).
#pragma once

#include <cstdint>
#include <string>

namespace qzproc {

constexpr int kGlyphWidth = 5;
constexpr int kGlyphHeight = 7;
constexpr int kGlyphAdvance = 6;

// Bit 4 of each of the 7 rows is the leftmost column; null for a character
// the font does not have.
const uint8_t* Glyph(char c);

// Width in pixels of text drawn at the given scale.
int TextWidth(const std::string& text, int scale);

// Calls plot(x, y) for every set pixel of text with its top-left corner at
// (x, y), each font pixel a scale x scale block. Unknown characters draw a box.
template <typename Plot>
void DrawText(const std::string& text, int x, int y, int scale, Plot plot) {
    static const uint8_t box[kGlyphHeight] = {0x1F, 0x11, 0x11, 0x11, 0x11, 0x11, 0x1F};
    for (char c : text) {
        const uint8_t* g = Glyph(c);
        if (g == nullptr) g = box;
        for (int row = 0; row < kGlyphHeight; ++row)
            for (int col = 0; col < kGlyphWidth; ++col)
                if (g[row] & (0x10 >> col))
                    for (int dy = 0; dy < scale; ++dy)
                        for (int dx = 0; dx < scale; ++dx) plot(x + col * scale + dx, y + row * scale + dy);
        x += kGlyphAdvance * scale;
    }
}

}  // namespace qzproc
