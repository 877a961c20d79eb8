// SPDX-License-Identifier: BSD-2-Clause
// Four-point averaging scaler on top-down 8-bit bitmaps.
#include <algorithm>

#include "scale/dib_common.h"

namespace qz {

int32_t ScaleDib8Average(const PlaneView& src, const PlaneView& dst) {
    if (DibRectsEmpty(src, dst)) return 1;
    // A 1-pixel target uses a step of 0 in that direction (ScaleStep): it samples the first source column or row.
    const int64_t stepX = ScaleStep(src.width, dst.width);
    const int64_t stepY = ScaleStep(src.height, dst.height);
    const int64_t lastX = int64_t(src.x) + src.width - 1;
    int64_t posY = 0;
    for (int32_t r = 0; r < dst.height - 1; ++r, posY += stepY) {
        // This row's sample row and the next target row's.
        const uint8_t* s0 = TopDownRow(src, src.y + (posY >> 12));
        const uint8_t* s1 = TopDownRow(src, src.y + ((posY + stepY) >> 12));
        uint8_t* t = TopDownRow(dst, int64_t(dst.y) + r) + dst.x;
        int64_t posX = 0;
        for (int32_t c = 0; c < dst.width; ++c, posX += stepX) {
            const int64_t c0 = src.x + (posX >> 12);
            const int64_t c1 = std::min(src.x + ((posX + stepX) >> 12), lastX);
            t[c] = uint8_t((s0[c0] + s0[c1] + s1[c0] + s1[c1]) / 4);
        }
    }
    const uint8_t* s = TopDownRow(src, int64_t(src.y) + src.height - 1);
    uint8_t* t = TopDownRow(dst, int64_t(dst.y) + dst.height - 1) + dst.x;
    int64_t posX = 0;
    for (int32_t c = 0; c < dst.width; ++c, posX += stepX) t[c] = s[src.x + (posX >> 12)];
    return 1;
}

}  // namespace qz
