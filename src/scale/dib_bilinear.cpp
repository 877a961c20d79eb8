// SPDX-License-Identifier: BSD-2-Clause
// Bilinear on bottom-up 32-bit and 8-bit bitmaps; the last row and column
// are copied from the last source row and column.
#include "scale/dib_common.h"

namespace qz {

int32_t ScaleDib32Bilinear(const PlaneView& src, const PlaneView& dst) {
    if (dst.width == 1 || dst.height == 1) return 0;
    if (DibRectsEmpty(src, dst)) return 1;
    WalkDibLayout<4, 4>(
        src, dst,
        [](uint8_t* t, const uint8_t* s00, const uint8_t* s01, const uint8_t* s10, const uint8_t* s11, int fx,
           int fy) {
            for (int k = 0; k < 3; ++k) t[k] = uint8_t(DibBilinear(s00[k], s01[k], s10[k], s11[k], fx, fy));
            t[3] = s00[3];
        },
        [](uint8_t* t, const uint8_t* s) { CopyPixel32(t, s); });
    return 1;
}

int32_t ScaleDib8Bilinear(const PlaneView& src, const PlaneView& dst) {
    if (dst.width == 1 || dst.height == 1) return 0;
    if (DibRectsEmpty(src, dst)) return 1;
    WalkDibLayout<1, 1>(
        src, dst,
        [](uint8_t* t, const uint8_t* s00, const uint8_t* s01, const uint8_t* s10, const uint8_t* s11, int fx,
           int fy) { *t = uint8_t(DibBilinear(*s00, *s01, *s10, *s11, fx, fy)); },
        [](uint8_t* t, const uint8_t* s) { *t = *s; });
    return 1;
}

}  // namespace qz
