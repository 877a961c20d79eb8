// SPDX-License-Identifier: BSD-2-Clause
// Conversions between packed 4:2:2 rows and planar 4:2:0 planes, block by block.
#include "QZ_Pixel.h"

namespace qz {
namespace {

// Byte positions of Y0, Cb, Y1, Cr inside a four-byte group.
struct GroupOrder {
    int y0, cb, y1, cr;
};

inline GroupOrder OrderFor(int32_t yuy2) {
    return yuy2 ? GroupOrder{0, 1, 2, 3} : GroupOrder{1, 0, 3, 2};
}

}  // namespace

// Odd widths and heights: only whole 2 x 2 blocks are converted, the odd last column and row are ignored.
void ConvertPacked422ToPlanar420(uint8_t* dstY, uint8_t* dstCb, uint8_t* dstCr, int32_t yStride,
                                 int32_t cbStride, int32_t crStride, int32_t x, int32_t y, int32_t width,
                                 int32_t height, const uint8_t* src, int32_t srcStride, int32_t yuy2,
                                 int32_t firstSrcRow) {
    const GroupOrder o = OrderFor(yuy2);
    for (int64_t j = 0; j < height / 2; ++j) {
        const uint8_t* s0 = src + (firstSrcRow + 2 * j) * srcStride;
        const uint8_t* s1 = s0 + srcStride;
        uint8_t* t0 = dstY + (y + 2 * j) * yStride + x;
        uint8_t* t1 = t0 + yStride;
        uint8_t* cb = dstCb + (y / 2 + j) * cbStride + x / 2;
        uint8_t* cr = dstCr + (y / 2 + j) * crStride + x / 2;
        for (int64_t i = 0; i < width / 2; ++i) {
            const uint8_t* g0 = s0 + 4 * i;
            const uint8_t* g1 = s1 + 4 * i;
            t0[2 * i] = g0[o.y0];
            t0[2 * i + 1] = g0[o.y1];
            t1[2 * i] = g1[o.y0];
            t1[2 * i + 1] = g1[o.y1];
            cb[i] = uint8_t((g0[o.cb] + g1[o.cb]) >> 1);
            cr[i] = uint8_t((g0[o.cr] + g1[o.cr]) >> 1);
        }
    }
}

// Odd widths and heights: only whole 2 x 2 blocks are converted, the odd last column and row are ignored.
void ConvertPlanar420ToPacked422(uint8_t* dst, int32_t dstStride, int32_t firstDstRow, int32_t width,
                                 int32_t height, int32_t yuy2, const uint8_t* srcY, const uint8_t* srcCb,
                                 const uint8_t* srcCr, int32_t yStride, int32_t cbStride, int32_t crStride,
                                 int32_t x, int32_t y) {
    const GroupOrder o = OrderFor(yuy2);
    for (int64_t j = 0; j < height / 2; ++j) {
        const uint8_t* s0 = srcY + (y + 2 * j) * yStride + x;
        const uint8_t* s1 = s0 + yStride;
        const uint8_t* cb = srcCb + (y / 2 + j) * cbStride + x / 2;
        const uint8_t* cr = srcCr + (y / 2 + j) * crStride + x / 2;
        uint8_t* t0 = dst + (firstDstRow + 2 * j) * dstStride;
        uint8_t* t1 = t0 + dstStride;
        for (int64_t i = 0; i < width / 2; ++i) {
            uint8_t* g0 = t0 + 4 * i;
            uint8_t* g1 = t1 + 4 * i;
            g0[o.y0] = s0[2 * i];
            g0[o.y1] = s0[2 * i + 1];
            g1[o.y0] = s1[2 * i];
            g1[o.y1] = s1[2 * i + 1];
            g0[o.cb] = g1[o.cb] = cb[i];
            g0[o.cr] = g1[o.cr] = cr[i];
        }
    }
}

}  // namespace qz
