// SPDX-License-Identifier: BSD-2-Clause
#include "watermark/rgb32_to_yv12_alpha.h"

#include <cstddef>

#include "watermark/rgb32_to_yv12_alpha_kernels.h"
#include "watermark/rgb32_to_yv12_alpha_rows.h"

namespace qz {

void ConvertRGB32RowsToYV12Alpha(uint8_t* y, uint8_t* u, uint8_t* v, uint8_t* alpha, int yStride, int uStride,
                                 int vStride, int width, int height, const uint8_t* bits, bool topDown,
                                 const RgbToYuvCoefs& k) {
    if (width <= 0 || height <= 0) return;
    // The defined set keeps its own rows, which read like the definition at the reference level.
    const bool defined = &k == &kRgbToYuv[0][0];
    const Rgb32ToYv12AlphaKernels& kernels = Rgb32ToYv12AlphaKernelFamily().Active();
    auto rowPair = [&](uint8_t* y0, uint8_t* y1, uint8_t* a0, uint8_t* a1, uint8_t* u0, uint8_t* v0,
                       const uint8_t* s0, const uint8_t* s1, int w) {
        if (defined)
            kernels.rowPair(y0, y1, a0, a1, u0, v0, s0, s1, w);
        else
            kernels.rowPairWith(y0, y1, a0, a1, u0, v0, s0, s1, w, k);
    };
    auto put = [&](const uint8_t* p, uint8_t* py, uint8_t* pa) {
        return defined ? PutYAlpha(p, py, pa) : PutYAlphaWith(k, p, py, pa);
    };
    const ptrdiff_t rowBytes = ptrdiff_t(width) * 4;
    // Output row r is memory row r (top-down) or height - 1 - r (bottom-up).
    auto sourceRow = [&](int r) { return bits + (topDown ? ptrdiff_t(r) : ptrdiff_t(height - 1 - r)) * rowBytes; };
    auto at = [](uint8_t* plane, int stride, int row, int col) { return plane + ptrdiff_t(row) * stride + col; };

    int r = 0;
    for (; r + 1 < height; r += 2)
        rowPair(at(y, yStride, r, 0), at(y, yStride, r + 1, 0), at(alpha, yStride, r, 0), at(alpha, yStride, r + 1, 0),
                at(u, uStride, r / 2, 0), at(v, vStride, r / 2, 0), sourceRow(r), sourceRow(r + 1), width);
    if (r < height) {  // odd height: the last row in horizontal pairs
        const uint8_t* s0 = sourceRow(r);
        uint8_t* y0 = at(y, yStride, r, 0);
        uint8_t* a0 = at(alpha, yStride, r, 0);
        uint8_t* uRow = at(u, uStride, r / 2, 0);
        uint8_t* vRow = at(v, vStride, r / 2, 0);
        int c = 0;
        for (; c + 1 < width; c += 2) {
            const YCbCr left = put(s0 + 4 * c, y0 + c, a0 + c);
            const YCbCr right = put(s0 + 4 * c + 4, y0 + c + 1, a0 + c + 1);
            uRow[c / 2] = uint8_t((left.cb + right.cb) >> 1);
            vRow[c / 2] = uint8_t((left.cr + right.cr) >> 1);
        }
        if (c < width) {  // odd width and height: the corner pixel's own chroma
            const YCbCr last = put(s0 + 4 * c, y0 + c, a0 + c);
            uRow[c / 2] = uint8_t(last.cb);
            vRow[c / 2] = uint8_t(last.cr);
        }
    }
}

void ConvertRGB32ToYV12Alpha(uint8_t* y, uint8_t* u, uint8_t* v, uint8_t* alpha, int yStride, int uStride,
                             int vStride, const BITMAPINFOHEADER* lpbi, const void* bits, const RgbToYuvCoefs& k) {
    const int width = lpbi->biWidth;
    const int64_t height = lpbi->biHeight;
    // A negative height marks top-down rows; converting them as such keeps the picture upright.
    const bool topDown = height < 0;
    const int64_t rows = topDown ? -height : height;
    if (rows > INT32_MAX) return;
    ConvertRGB32RowsToYV12Alpha(y, u, v, alpha, yStride, uStride, vStride, width, int(rows),
                                static_cast<const uint8_t*>(bits), topDown, k);
}

}  // namespace qz
