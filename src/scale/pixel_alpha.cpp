// SPDX-License-Identifier: BSD-2-Clause
// Scalers that write into the alpha byte (byte 3) of a bottom-up 32-bit
// target, in the row and column layout of the bilinear bitmap scaler.
#include <algorithm>

#include "scale/dib_common.h"

namespace qz {
namespace {

// Target colour byte over source value v at alpha a; divisions by 255 truncate.
inline uint8_t Over(int t, int v, int a) { return uint8_t((t * (255 - a) + a * v) / 255); }

inline void ApplyMask(uint8_t* t, int m) {
    if (m == 0) t[0] = t[1] = t[2] = t[3] = 0;
}

}  // namespace

// 1-pixel targets (here and below): step 0 in that direction, the layout's last column or row applies.
int32_t ScaleBlendDib32(const PlaneView& src, const PlaneView& dst, int32_t /*mode*/) {
    if (DibRectsEmpty(src, dst)) return 1;
    WalkDibLayout<4, 4>(
        src, dst,
        [](uint8_t* t, const uint8_t* s00, const uint8_t* s01, const uint8_t* s10, const uint8_t* s11, int fx,
           int fy) {
            const int a = s00[3];
            for (int k = 0; k < 3; ++k) t[k] = Over(t[k], DibBilinear(s00[k], s01[k], s10[k], s11[k], fx, fy), a);
            t[3] = uint8_t(a + (t[3] * (255 - a)) / 255);
        },
        [](uint8_t* t, const uint8_t* s) {
            // The last row and column blend colour only and keep the target's alpha.
            const int a = s[3];
            for (int k = 0; k < 3; ++k) t[k] = Over(t[k], s[k], a);
        });
    return 1;
}

int32_t ScaleMaskToAlpha(const PlaneView& src, const PlaneView& dst) {
    if (DibRectsEmpty(src, dst)) return 1;
    auto put = [](uint8_t* t, const uint8_t* s) {
        ApplyMask(t, *s);
        t[3] = *s;
    };
    WalkDibLayout<1, 4>(
        src, dst, [&](uint8_t* t, const uint8_t* s00, const uint8_t*, const uint8_t*, const uint8_t*, int, int) {
            put(t, s00);
        },
        put);
    return 1;
}

int32_t ScaleMaskMultiplyAlpha(const PlaneView& src, const PlaneView& dst) {
    if (DibRectsEmpty(src, dst)) return 1;
    auto put = [](uint8_t* t, int m) {
        ApplyMask(t, m);
        t[3] = uint8_t((t[3] * m) / 255);
    };
    // The mask sits bitsPerPixel / 8 - 1 bytes into each row; a view with fewer than 8 bits reads from the row
    // start rather than one byte before it.
    PlaneView mask = src;
    mask.pixels += std::max(0, src.bitsPerPixel / 8 - 1);
    WalkDibLayout<1, 4>(
        mask, dst,
        [&](uint8_t* t, const uint8_t* s00, const uint8_t* s01, const uint8_t* s10, const uint8_t* s11, int fx,
            int fy) { put(t, DibBilinear(*s00, *s01, *s10, *s11, fx, fy)); },
        [&](uint8_t* t, const uint8_t* s) { put(t, *s); });
    return 1;
}

}  // namespace qz
