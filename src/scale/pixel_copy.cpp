// SPDX-License-Identifier: BSD-2-Clause
// Copies of packed 4:2:2 and planar 4:2:0 pictures.
#include <algorithm>
#include <cstring>

#include "QZ_Pixel.h"

namespace qz {

void CopyPacked422(uint8_t* dst, int32_t dstStride, int32_t width, int32_t height, int32_t dstFormat,
                   const uint8_t* src, int32_t srcStride, int32_t srcFormat, int32_t x, int32_t y) {
    if (width <= 0 || height <= 0) return;
    const int64_t offset = 2 * int64_t(x);
    for (int64_t row = y; row < int64_t(y) + height; ++row) {
        const uint8_t* s = src + row * srcStride + offset;
        uint8_t* t = dst + row * dstStride + offset;
        if (dstFormat == srcFormat) {
            std::memcpy(t, s, 2 * size_t(width));
            continue;
        }
        // Y0 Cb Y1 Cr <-> Cb Y0 Cr Y1.
        for (int32_t g = 0; g < width / 2; ++g, s += 4, t += 4) {
            const uint8_t b0 = s[0], b1 = s[1], b2 = s[2], b3 = s[3];
            t[0] = b1;
            t[1] = b0;
            t[2] = b3;
            t[3] = b2;
        }
        // An odd width ends on half a group (Y0 Cb or Cb Y0): swap that half, never touch the pixel beyond the row.
        if (width % 2) {
            const uint8_t b0 = s[0], b1 = s[1];
            t[0] = b1;
            t[1] = b0;
        }
    }
}

void CopyPlanar420(uint8_t* dstY, uint8_t* dstCb, uint8_t* dstCr, int32_t dstYStride, int32_t dstCbStride,
                   int32_t dstCrStride, int32_t dstX, int32_t firstRow, int32_t width, int32_t endRow,
                   const uint8_t* srcY, const uint8_t* srcCb, const uint8_t* srcCr, int32_t srcYStride,
                   int32_t srcCbStride, int32_t srcCrStride, int32_t srcX, int32_t srcRow) {
    if (width <= 0 || endRow <= firstRow) return;
    const int64_t dstCx = (int64_t(dstX) + 1) / 2, srcCx = (int64_t(srcX) + 1) / 2;
    // (width + 1) / 2 chroma bytes, but never past the chroma column of the row's last luma pixel
    // (an odd width from an odd x would otherwise run one sample past the plane).
    const int64_t chroma = std::min({(int64_t(width) + 1) / 2, (int64_t(dstX) + width + 1) / 2 - dstCx,
                                     (int64_t(srcX) + width + 1) / 2 - srcCx});
    for (int64_t k = 0; firstRow + 2 * k < endRow; ++k) {
        const int64_t sRow = srcRow + 2 * k, tRow = firstRow + 2 * k;
        std::memcpy(dstY + tRow * dstYStride + dstX, srcY + sRow * srcYStride + srcX, size_t(width));
        // An odd number of rows ends on a single luma row: copy it with its chroma row, nothing below it.
        if (tRow + 1 < endRow)
            std::memcpy(dstY + (tRow + 1) * dstYStride + dstX, srcY + (sRow + 1) * srcYStride + srcX, size_t(width));
        if (chroma <= 0) continue;
        const int64_t sc = srcRow / 2 + k, tc = firstRow / 2 + k;
        std::memcpy(dstCb + tc * dstCbStride + dstCx, srcCb + sc * srcCbStride + srcCx, size_t(chroma));
        std::memcpy(dstCr + tc * dstCrStride + dstCx, srcCr + sc * srcCrStride + srcCx, size_t(chroma));
    }
}

}  // namespace qz
