// SPDX-License-Identifier: BSD-2-Clause
// Fixed-point step, blend and bottom-up addressing shared by the bitmap
// scalers and the alpha scalers. Positions are in 1/4096 of a source pixel.
#pragma once

#include <cstdint>

#include "QZ_Pixel.h"
#include "scale/fixed_point.h"

namespace qz {

// Empty or negative rectangles on either side leave nothing to do.
inline bool DibRectsEmpty(const PlaneView& src, const PlaneView& dst) {
    return src.width <= 0 || src.height <= 0 || dst.width <= 0 || dst.height <= 0;
}

// Picture row y of a bottom-up view.
inline uint8_t* DibRow(const PlaneView& v, int64_t y) {
    return v.pixels + (int64_t(v.planeHeight) - 1 - y) * v.stride;
}

// Row y of a top-down view.
inline uint8_t* TopDownRow(const PlaneView& v, int64_t y) { return v.pixels + y * v.stride; }

// The two-stage blend: across each row, then between the rows.
inline int DibBilinear(int s00, int s01, int s10, int s11, int fx, int fy) {
    return BlendFixed(BlendFixed(s00, s01, fx), BlendFixed(s10, s11, fx), fy);
}

// Walks the target rectangle of a bottom-up scaler in the layout shared by
// the nearest and bilinear members: inner pixels (all rows but the last, all
// columns but the last) get their sample point and its three neighbours,
// the last column of every row and the whole last row get the nearest
// source pixel, with the last source column and row standing for them.
//   inner(t, s00, s01, s10, s11, fx, fy), edge(t, s)
// s01 and s11 are the pixels right of s00 and s10, s10 the pixel below s00.
template <int kSrcBytes, int kDstBytes, typename Inner, typename Edge>
void WalkDibLayout(const PlaneView& src, const PlaneView& dst, Inner inner, Edge edge) {
    const int64_t stepX = ScaleStep(src.width, dst.width);
    const int64_t stepY = ScaleStep(src.height, dst.height);
    const int64_t lastX = int64_t(src.x) + src.width - 1;
    const int64_t lastY = int64_t(src.y) + src.height - 1;
    int64_t posY = 0;
    for (int32_t r = 0; r < dst.height; ++r, posY += stepY) {
        const bool lastRow = r == dst.height - 1;
        const int64_t y = lastRow ? lastY : src.y + (posY >> 12);
        const int fy = int(posY & 4095);
        // A neighbour outside the rectangle only ever has weight 0: the sample itself stands in.
        const uint8_t* s0 = DibRow(src, y);
        const uint8_t* s1 = DibRow(src, y < lastY ? y + 1 : y);
        uint8_t* t = DibRow(dst, int64_t(dst.y) + r) + int64_t(dst.x) * kDstBytes;
        int64_t posX = 0;
        for (int32_t c = 0; c < dst.width - 1; ++c, posX += stepX, t += kDstBytes) {
            const int64_t x = src.x + (posX >> 12);
            if (lastRow) {
                edge(t, s0 + x * kSrcBytes);
                continue;
            }
            const int64_t x1 = x < lastX ? x + 1 : x;
            inner(t, s0 + x * kSrcBytes, s0 + x1 * kSrcBytes, s1 + x * kSrcBytes, s1 + x1 * kSrcBytes,
                  int(posX & 4095), fy);
        }
        edge(t, s0 + lastX * kSrcBytes);
    }
}

inline void CopyPixel32(uint8_t* t, const uint8_t* s) {
    t[0] = s[0];
    t[1] = s[1];
    t[2] = s[2];
    t[3] = s[3];
}

}  // namespace qz
