// SPDX-License-Identifier: BSD-2-Clause
// Small bitmaps in guarded buffers for the pixel helper tests.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "QZ_Pixel.h"
#include "checkasm/checkasm.h"

namespace pixeltest {

// size bytes with guard bytes on both sides; Intact() tells whether anything
// wrote outside.
using Guarded = checkasm::GuardedBuffer;

inline uint32_t NextRandom(uint32_t& seed) {
    seed = seed * 1664525u + 1013904223u;
    return seed >> 24;
}

// A bitmap of w x h pixels of bpp bytes, stored bottom-up or top-down, with
// rows padded by pad bytes; px(x, y) addresses it in picture coordinates
// (y counted from the top).
struct Bitmap {
    int w, h, bpp, stride;
    bool bottomUp;
    Guarded buf;

    Bitmap(int width, int height, int bytesPerPixel, bool isBottomUp, int pad = 3, uint8_t fill = 0)
        : w(width),
          h(height),
          bpp(bytesPerPixel),
          stride(width * bytesPerPixel + pad),
          bottomUp(isBottomUp),
          buf(size_t(std::max(0, stride)) * size_t(std::max(0, height)), fill) {}

    uint8_t* px(int x, int y) { return buf.data() + size_t(bottomUp ? h - 1 - y : y) * stride + size_t(x) * bpp; }

    qz::PlaneView View(int x, int y, int rw, int rh) {
        qz::PlaneView v;
        v.pixels = buf.data();
        v.planeWidth = w;
        v.planeHeight = h;
        v.stride = stride;
        v.bitsPerPixel = bpp * 8;
        v.x = x;
        v.y = y;
        v.width = rw;
        v.height = rh;
        return v;
    }
    qz::PlaneView View() { return View(0, 0, w, h); }

    void FillRandom(uint32_t seed) {
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                for (int k = 0; k < bpp; ++k) px(x, y)[k] = uint8_t(NextRandom(seed));
    }
    void Fill(const std::vector<uint8_t>& pixel) {
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) std::memcpy(px(x, y), pixel.data(), size_t(bpp));
    }
};

}  // namespace pixeltest
