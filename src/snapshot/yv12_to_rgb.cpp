// SPDX-License-Identifier: BSD-2-Clause
// YV12 <-> RGB converters. Picture rows are numbered from the top; bitmap
// rows are stored bottom-up unless a converter says top-down. Offsets are
// formed in 64 bits so that no size can overflow them.
#include "snapshot/yv12_to_rgb.h"

#include "interface/records.h"
#include "snapshot/color_math.h"
#include "snapshot/yv12_to_rgb_kernels.h"
#include "snapshot/yv12_to_rgb_rows.h"

namespace qz {
namespace {

// Planes to bitmap rows, a row pair at a time; an odd last row is converted
// as a pair of itself.
template <bool kTopDown, class RowPairFn>
void PlanesToRgb(const BITMAPINFOHEADER* header, uint8_t* bits, int64_t stride, const uint8_t* y, const uint8_t* u,
                 const uint8_t* v, int64_t strideY, int64_t strideU, int64_t strideV, RowPairFn rowPair) {
    const int64_t w = header->biWidth, h = header->biHeight;
    if (w <= 0 || h <= 0) return;
    auto row = [&](int64_t r) { return bits + (kTopDown ? r : h - 1 - r) * stride; };
    int64_t r = 0;
    for (; r + 1 < h; r += 2) {
        const uint8_t* y0 = y + r * strideY;
        rowPair(row(r), row(r + 1), y0, y0 + strideY, u + (r / 2) * strideU, v + (r / 2) * strideV, w);
    }
    if (r < h) {
        const uint8_t* yr = y + r * strideY;
        rowPair(row(r), row(r), yr, yr, u + (r / 2) * strideU, v + (r / 2) * strideV, w);
    }
}

// Bitmap rows to planes: luma per pixel, chroma the floor of the mean of the
// pixels a chroma sample covers (four, two at an odd edge, one at the odd
// corner, which takes its own Cb and Cr).
template <int kBytes, bool kTopDown>
void RgbToPlanes(const BITMAPINFOHEADER* header, const uint8_t* bits, int64_t stride, uint8_t* y, uint8_t* u,
                 uint8_t* v, int64_t strideY, int64_t strideU, int64_t strideV) {
    const int64_t w = header->biWidth, h = header->biHeight;
    if (w <= 0 || h <= 0) return;
    auto luma = [&](int64_t r, int64_t c) {
        const uint8_t* p = bits + (kTopDown ? r : h - 1 - r) * stride + c * kBytes;
        const YCbCr px = RgbToYCbCr(p[0], p[1], p[2]);
        y[r * strideY + c] = uint8_t(px.y);
        return px;
    };
    auto chroma = [&](int64_t r, int64_t c, int32_t cb, int32_t cr) {
        u[(r / 2) * strideU + c / 2] = uint8_t(cb);
        v[(r / 2) * strideV + c / 2] = uint8_t(cr);
    };

    int64_t r = 0;
    for (; r + 1 < h; r += 2) {
        int64_t c = 0;
        for (; c + 1 < w; c += 2) {
            const YCbCr a = luma(r, c), b = luma(r, c + 1), d = luma(r + 1, c), e = luma(r + 1, c + 1);
            chroma(r, c, (a.cb + b.cb + d.cb + e.cb) >> 2, (a.cr + b.cr + d.cr + e.cr) >> 2);
        }
        if (c < w) {
            const YCbCr a = luma(r, c), d = luma(r + 1, c);
            chroma(r, c, (a.cb + d.cb) >> 1, (a.cr + d.cr) >> 1);
        }
    }
    if (r < h) {
        int64_t c = 0;
        for (; c + 1 < w; c += 2) {
            const YCbCr a = luma(r, c), b = luma(r, c + 1);
            chroma(r, c, (a.cb + b.cb) >> 1, (a.cr + b.cr) >> 1);
        }
        if (c < w) {
            const YCbCr a = luma(r, c);
            chroma(r, c, a.cb, a.cr);
        }
    }
}

// The rectangle as picture coordinates inside a w x h bitmap, or false.
bool InsideBitmap(const BITMAPINFOHEADER* header, const RECT* rect) {
    if (rect == nullptr) return false;
    const int64_t w = header->biWidth, h = header->biHeight;
    return rect->left >= 0 && rect->top >= 0 && rect->left < rect->right && rect->top < rect->bottom &&
           rect->right <= w && rect->bottom <= h;
}

}  // namespace

void ConvertYV12ToRGB24(const BITMAPINFOHEADER* header, uint8_t* bits, const uint8_t* y, const uint8_t* u,
                        const uint8_t* v, int32_t strideY, int32_t strideU, int32_t strideV) {
    PlanesToRgb<false>(header, bits, BitmapRowStride(header->biWidth, 24), y, u, v, strideY, strideU, strideV,
                       Yv12ToRgb24KernelFamily().Active().rowPair);
}

void ConvertYV12ToRGB24(const BITMAPINFOHEADER* header, uint8_t* bits, const uint8_t* y, const uint8_t* u,
                        const uint8_t* v, int32_t strideY, int32_t strideU, int32_t strideV, const YuvToRgbCoefs& k) {
    const Yv12ToRgb24Kernels& kernels = Yv12ToRgb24KernelFamily().Active();
    // The defined set keeps its own rows, which read like the definition at the reference level.
    if (&k == &kYuvToRgb[0][0]) {
        ConvertYV12ToRGB24(header, bits, y, u, v, strideY, strideU, strideV);
        return;
    }
    PlanesToRgb<false>(header, bits, BitmapRowStride(header->biWidth, 24), y, u, v, strideY, strideU, strideV,
                       [&](uint8_t* d0, uint8_t* d1, const uint8_t* y0, const uint8_t* y1, const uint8_t* u0,
                           const uint8_t* v0, int64_t w) { kernels.rowPairWith(d0, d1, y0, y1, u0, v0, w, k); });
}

void ConvertYV12ToRGB32(const BITMAPINFOHEADER* header, uint8_t* bits, const uint8_t* y, const uint8_t* u,
                        const uint8_t* v, int32_t strideY, int32_t strideU, int32_t strideV) {
    PlanesToRgb<false>(header, bits, 4 * int64_t(header->biWidth), y, u, v, strideY, strideU, strideV,
                       PlainRowPair<4, false>);
}

void ConvertYV12ToRGB32TopDown(const BITMAPINFOHEADER* header, uint8_t* bits, const uint8_t* y, const uint8_t* u,
                               const uint8_t* v, int32_t strideY, int32_t strideU, int32_t strideV) {
    PlanesToRgb<true>(header, bits, 4 * int64_t(header->biWidth), y, u, v, strideY, strideU, strideV,
                      PlainRowPair<4, true>);
}

void ConvertRGB32ToYV12(const BITMAPINFOHEADER* header, const uint8_t* bits, uint8_t* y, uint8_t* u, uint8_t* v,
                        int32_t strideY, int32_t strideU, int32_t strideV) {
    RgbToPlanes<4, false>(header, bits, 4 * int64_t(header->biWidth), y, u, v, strideY, strideU, strideV);
}

void ConvertRGB32TopDownToYV12(const BITMAPINFOHEADER* header, const uint8_t* bits, uint8_t* y, uint8_t* u,
                               uint8_t* v, int32_t strideY, int32_t strideU, int32_t strideV) {
    RgbToPlanes<4, true>(header, bits, 4 * int64_t(header->biWidth), y, u, v, strideY, strideU, strideV);
}

void ConvertRGB24ToYV12(const BITMAPINFOHEADER* header, const uint8_t* bits, uint8_t* y, uint8_t* u, uint8_t* v,
                        int32_t strideY, int32_t strideU, int32_t strideV) {
    RgbToPlanes<3, false>(header, bits, BitmapRowStride(header->biWidth, 24), y, u, v, strideY, strideU, strideV);
}

void ConvertRGB24ToPacked422(const BITMAPINFOHEADER* header, const uint8_t* bits, const RECT* rect,
                             uint8_t* packed, int32_t packedStride, int32_t yuyvOrder) {
    // Reading outside the bitmap is never safe, so such a rectangle converts nothing.
    if (!InsideBitmap(header, rect)) return;
    const int64_t h = header->biHeight, stride = BitmapRowStride(header->biWidth, 24);
    const int64_t width = int64_t(rect->right) - rect->left;
    for (int64_t r = rect->top; r < rect->bottom; ++r) {
        const uint8_t* src = bits + (h - 1 - r) * stride + int64_t(rect->left) * 3;
        uint8_t* dst = packed + (r - rect->top) * int64_t(packedStride);
        for (int64_t c = 0; c < width; c += 2, dst += 4) {
            const YCbCr a = RgbToYCbCr(src[3 * c], src[3 * c + 1], src[3 * c + 2]);
            // An odd last pixel is its own pair partner.
            const YCbCr b = c + 1 < width ? RgbToYCbCr(src[3 * c + 3], src[3 * c + 4], src[3 * c + 5]) : a;
            const uint8_t cb = uint8_t((a.cb + b.cb) >> 1), cr = uint8_t((a.cr + b.cr) >> 1);
            if (yuyvOrder) {
                dst[0] = uint8_t(a.y), dst[1] = cb, dst[2] = uint8_t(b.y), dst[3] = cr;
            } else {
                dst[0] = cb, dst[1] = uint8_t(a.y), dst[2] = cr, dst[3] = uint8_t(b.y);
            }
        }
    }
}

void ConvertPacked422ToRGB24(const BITMAPINFOHEADER* header, uint8_t* bits, const RECT* rect,
                             const uint8_t* packed, int32_t packedStride, int32_t yuyvOrder) {
    // Writing outside the bitmap is never safe, so such a rectangle converts nothing.
    if (!InsideBitmap(header, rect)) return;
    const int64_t h = header->biHeight, stride = BitmapRowStride(header->biWidth, 24);
    const int64_t width = int64_t(rect->right) - rect->left;
    for (int64_t r = rect->top; r < rect->bottom; ++r) {
        uint8_t* dst = bits + (h - 1 - r) * stride + int64_t(rect->left) * 3;
        const uint8_t* src = packed + (r - rect->top) * int64_t(packedStride);
        for (int64_t c = 0; c < width; c += 2, src += 4) {
            const uint8_t y0 = yuyvOrder ? src[0] : src[1], y1 = yuyvOrder ? src[2] : src[3];
            const uint8_t cb = yuyvOrder ? src[1] : src[0], cr = yuyvOrder ? src[3] : src[2];
            const ChromaTerms t = MakeChromaTerms(cb, cr);
            StoreBgr(dst + 3 * c, y0, t);
            // An odd last pixel takes the first luma of its pair.
            if (c + 1 < width) StoreBgr(dst + 3 * c + 3, y1, t);
        }
    }
}

}  // namespace qz
