// SPDX-License-Identifier: BSD-2-Clause
// Conversions between bottom-up RGB bitmaps (B, G, R byte order) and
// top-down planar 4:2:0 planes, 2 x 2 blocks at a time.
#include "QZ_Pixel.h"

#include "interface/records.h"

namespace qz {
namespace {

// Picture row p of a bottom-up bitmap of height rows is memory row height - 1 - p.
// Odd sizes keep the top-left even part: the last column and the bottom row are ignored.
inline int64_t BottomUpRow(int64_t height, int64_t p) { return height - 1 - p; }

// 8-bit fixed-point luma of one pixel and chroma of a block's channel sums.
inline uint8_t LumaFrom(int r, int g, int b) { return uint8_t(((66 * r + 129 * g + 25 * b) >> 8) + 16); }
inline uint8_t CbFromSums(int sr, int sg, int sb) { return uint8_t(((-38 * sr - 74 * sg + 112 * sb) >> 10) + 128); }
inline uint8_t CrFromSums(int sr, int sg, int sb) { return uint8_t(((112 * sr - 94 * sg - 18 * sb) >> 10) + 128); }

// Rows of exactly width pixels of kBytes bytes each; whole 2 x 2 blocks only.
template <int kBytes>
void RowsToPlanar420(uint8_t* dstY, uint8_t* dstCb, uint8_t* dstCr, const uint8_t* src, int32_t width,
                     int32_t height, int32_t yStride) {
    const int64_t rowBytes = int64_t(kBytes) * width;
    const int64_t chromaStride = yStride / 2;
    for (int64_t j = 0; j < height / 2; ++j) {
        for (int64_t i = 0; i < width / 2; ++i) {
            int sr = 0, sg = 0, sb = 0;
            for (int dy = 0; dy < 2; ++dy) {
                const int64_t p = 2 * j + dy;
                const uint8_t* s = src + BottomUpRow(height, p) * rowBytes + 2 * i * kBytes;
                for (int dx = 0; dx < 2; ++dx, s += kBytes) {
                    const int b = s[0], g = s[1], r = s[2];
                    dstY[p * yStride + 2 * i + dx] = LumaFrom(r, g, b);
                    sr += r;
                    sg += g;
                    sb += b;
                }
            }
            dstCb[j * chromaStride + i] = CbFromSums(sr, sg, sb);
            dstCr[j * chromaStride + i] = CrFromSums(sr, sg, sb);
        }
    }
}

}  // namespace

void ConvertRGB24ToPlanar420(uint8_t* dstY, uint8_t* dstCb, uint8_t* dstCr, int32_t yStride, int32_t cbStride,
                             int32_t crStride, const BITMAPINFOHEADER* header, const uint8_t* src) {
    const int64_t fullHeight = header->biHeight;
    const int64_t w = header->biWidth & ~1, h = fullHeight & ~int64_t(1);
    if (h < 2 || w < 2) return;
    const int64_t rowBytes = BitmapRowStride(header->biWidth, 24);
    for (int64_t j = 0; j < h / 2; ++j) {
        for (int64_t i = 0; i < w / 2; ++i) {
            int32_t sumCb = 0, sumCr = 0;
            for (int dy = 0; dy < 2; ++dy) {
                const int64_t p = 2 * j + dy;
                const uint8_t* s = src + BottomUpRow(fullHeight, p) * rowBytes + 6 * i;
                for (int dx = 0; dx < 2; ++dx, s += 3) {
                    int32_t y, cb, cr;
                    RGBToYCbCr(s[2], s[1], s[0], y, cb, cr);
                    dstY[p * yStride + 2 * i + dx] = uint8_t(y);
                    sumCb += cb;
                    sumCr += cr;
                }
            }
            dstCb[j * cbStride + i] = uint8_t(sumCb >> 2);
            dstCr[j * crStride + i] = uint8_t(sumCr >> 2);
        }
    }
}

int32_t ConvertPlanar420ToRGB24(const BITMAPINFOHEADER* header, uint8_t* dst, const uint8_t* srcY,
                                const uint8_t* srcCb, const uint8_t* srcCr, int32_t yStride, int32_t cbStride,
                                int32_t crStride) {
    const int64_t fullHeight = header->biHeight;
    const int64_t w = header->biWidth & ~1, h = fullHeight & ~int64_t(1);
    const int64_t rowBytes = BitmapRowStride(header->biWidth, 24);
    if (h < 2 || w < 2) return int32_t(rowBytes);
    for (int64_t j = 0; j < h / 2; ++j) {
        for (int64_t i = 0; i < w / 2; ++i) {
            const int32_t cb = srcCb[j * cbStride + i], cr = srcCr[j * crStride + i];
            for (int dy = 0; dy < 2; ++dy) {
                const int64_t p = 2 * j + dy;
                uint8_t* t = dst + BottomUpRow(fullHeight, p) * rowBytes + 6 * i;
                for (int dx = 0; dx < 2; ++dx, t += 3) {
                    int32_t r, g, b;
                    YCbCrToRGB(srcY[p * yStride + 2 * i + dx], cb, cr, r, g, b);
                    t[0] = uint8_t(b);
                    t[1] = uint8_t(g);
                    t[2] = uint8_t(r);
                }
            }
        }
    }
    return int32_t(rowBytes);
}

void ConvertRGB24RowsToPlanar420(uint8_t* dstY, uint8_t* dstCb, uint8_t* dstCr, const uint8_t* src, int32_t width,
                                 int32_t height, int32_t yStride) {
    RowsToPlanar420<3>(dstY, dstCb, dstCr, src, width, height, yStride);
}

// Odd widths and heights, which the 32-bit rows do not expect, are handled like the 24-bit ones: whole blocks only.
void ConvertRGB32RowsToPlanar420(uint8_t* dstY, uint8_t* dstCb, uint8_t* dstCr, const uint8_t* src, int32_t width,
                                 int32_t height, int32_t yStride) {
    RowsToPlanar420<4>(dstY, dstCb, dstCr, src, width, height, yStride);
}

}  // namespace qz
