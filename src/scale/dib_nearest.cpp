// SPDX-License-Identifier: BSD-2-Clause
// Nearest neighbour on bottom-up 32-bit bitmaps.
#include "scale/dib_common.h"

namespace qz {

int32_t ScaleDib32Nearest(const PlaneView& src, const PlaneView& dst) {
    if (DibRectsEmpty(src, dst)) return 1;
    // A 1-pixel target keeps the layout: its only column (row) is the last one, from the last source column (row).
    auto copy = [](uint8_t* t, const uint8_t* s) { CopyPixel32(t, s); };
    WalkDibLayout<4, 4>(
        src, dst, [&](uint8_t* t, const uint8_t* s00, const uint8_t*, const uint8_t*, const uint8_t*, int, int) {
            copy(t, s00);
        },
        copy);
    return 1;
}

}  // namespace qz
