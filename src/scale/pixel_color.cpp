// SPDX-License-Identifier: BSD-2-Clause
// Per-pixel BT.601 studio-range conversions in 10-bit fixed point, rounded.
#include <algorithm>

#include "QZ_Pixel.h"

namespace qz {

// 64-bit intermediates keep any 32-bit input free of overflow; the shifts are floors.
void RGBToYCbCr(int32_t r, int32_t g, int32_t b, int32_t& y, int32_t& cb, int32_t& cr) {
    const int64_t R = r, G = g, B = b;
    // 16896 = 16.5 * 1024 and 131584 = 128.5 * 1024: offset plus one half.
    const int64_t Y = (263 * R + 516 * G + 100 * B + 16896) >> 10;
    const int64_t Cb = (-152 * R - 298 * G + 450 * B + 131584) >> 10;
    const int64_t Cr = (450 * R - 377 * G - 73 * B + 131584) >> 10;
    y = int32_t(std::clamp<int64_t>(Y, 16, 235));
    cb = int32_t(std::clamp<int64_t>(Cb, 16, 240));
    cr = int32_t(std::clamp<int64_t>(Cr, 16, 240));
}

void YCbCrToRGB(int32_t y, int32_t cb, int32_t cr, int32_t& r, int32_t& g, int32_t& b) {
    const int64_t t = 1192 * int64_t(y);
    // The constants fold in the offsets 16 and 128 and one half.
    const int64_t R = (t + 1634 * int64_t(cr) - 227712) >> 10;
    const int64_t G = (t - 401 * int64_t(cb) - 833 * int64_t(cr) + 139392) >> 10;
    const int64_t B = (t + 2065 * int64_t(cb) - 282880) >> 10;
    r = int32_t(std::clamp<int64_t>(R, 0, 255));
    g = int32_t(std::clamp<int64_t>(G, 0, 255));
    b = int32_t(std::clamp<int64_t>(B, 0, 255));
}

}  // namespace qz
