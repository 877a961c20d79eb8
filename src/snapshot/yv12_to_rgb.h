// SPDX-License-Identifier: BSD-2-Clause
// Conversions between YV12 planes and RGB bitmaps (and packed 4:2:2 rows).
// Only biWidth and biHeight of a bitmap header are read; sizes of 0 or less
// convert nothing. Bitmap rows of 24 bits are padded to a multiple of 4
// bytes, and pad bytes are never written.
#pragma once

#include <cstdint>

#include "QZ_DataProcess.h"
#include "interface/color_tables.h"

namespace qz {

// Planes to a 24-bit bottom-up bitmap, blue, green, red per pixel.
void ConvertYV12ToRGB24(const BITMAPINFOHEADER* header, uint8_t* bits, const uint8_t* y, const uint8_t* u,
                        const uint8_t* v, int32_t strideY, int32_t strideU, int32_t strideV);

// The same with any coefficient set of interface/color_tables.h; the defined
// set gives ConvertYV12ToRGB24's bytes.
void ConvertYV12ToRGB24(const BITMAPINFOHEADER* header, uint8_t* bits, const uint8_t* y, const uint8_t* u,
                        const uint8_t* v, int32_t strideY, int32_t strideU, int32_t strideV, const YuvToRgbCoefs& k);

// Planes to a 32-bit bottom-up bitmap (row stride 4 x w); the fourth byte of
// each pixel is left as it is.
void ConvertYV12ToRGB32(const BITMAPINFOHEADER* header, uint8_t* bits, const uint8_t* y, const uint8_t* u,
                        const uint8_t* v, int32_t strideY, int32_t strideU, int32_t strideV);

// Planes to a 32-bit top-down bitmap; the fourth byte of each pixel is 255.
void ConvertYV12ToRGB32TopDown(const BITMAPINFOHEADER* header, uint8_t* bits, const uint8_t* y, const uint8_t* u,
                               const uint8_t* v, int32_t strideY, int32_t strideU, int32_t strideV);

// 32-bit bottom-up bitmap (blue, green, red, ignored) to planes; chroma is the
// floor of the mean of each 2 x 2 block.
void ConvertRGB32ToYV12(const BITMAPINFOHEADER* header, const uint8_t* bits, uint8_t* y, uint8_t* u, uint8_t* v,
                        int32_t strideY, int32_t strideU, int32_t strideV);

// As ConvertRGB32ToYV12 for a top-down bitmap.
void ConvertRGB32TopDownToYV12(const BITMAPINFOHEADER* header, const uint8_t* bits, uint8_t* y, uint8_t* u,
                               uint8_t* v, int32_t strideY, int32_t strideU, int32_t strideV);

// As ConvertRGB32ToYV12 for a 24-bit bottom-up bitmap with padded rows.
void ConvertRGB24ToYV12(const BITMAPINFOHEADER* header, const uint8_t* bits, uint8_t* y, uint8_t* u, uint8_t* v,
                        int32_t strideY, int32_t strideU, int32_t strideV);

// The rectangle (picture coordinates, top-left origin) of a 24-bit bottom-up
// bitmap to top-down packed 4:2:2 rows of packedStride bytes. yuyvOrder set:
// Y0 Cb Y1 Cr; clear: Cb Y0 Cr Y1. A rectangle not wholly inside the bitmap
// converts nothing. An odd last pixel fills a whole pair, its luma twice.
void ConvertRGB24ToPacked422(const BITMAPINFOHEADER* header, const uint8_t* bits, const RECT* rect,
                             uint8_t* packed, int32_t packedStride, int32_t yuyvOrder);

// Top-down packed 4:2:2 rows to the rectangle of a 24-bit bottom-up bitmap,
// the same byte orders by flag. An odd last pixel takes the first luma of its
// pair. A rectangle not wholly inside the bitmap converts nothing.
void ConvertPacked422ToRGB24(const BITMAPINFOHEADER* header, uint8_t* bits, const RECT* rect,
                             const uint8_t* packed, int32_t packedStride, int32_t yuyvOrder);

}  // namespace qz
