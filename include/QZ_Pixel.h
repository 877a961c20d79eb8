// SPDX-License-Identifier: BSD-2-Clause
/**
 * @file
 * QZ_DataProcess pixel helpers: scalers for 8-bit and 32-bit bitmaps and
 * pixel-format conversions. C++ only; these are in the static library, not
 * among the exported functions of the shared library.
 */
#ifndef QZ_PIXEL_H
#define QZ_PIXEL_H

#include <stdint.h>

#include "QZ_DataProcess.h"

/** The pixel helpers of the static library. */
namespace qz {

/** A rectangle of a picture plane, as the scalers address it. */
struct PlaneView {
    uint8_t* pixels = nullptr; ///< first byte of the plane (a whole picture: its Y plane)
    int32_t planeWidth = 0;    ///< in luma pixels
    int32_t planeHeight = 0;   ///< in luma rows
    int32_t stride = 0;        ///< bytes from one row to the next
    int32_t bitsPerPixel = 0;  ///< descriptive only
    int32_t x = 0;             ///< rectangle inside the plane: left
    int32_t y = 0;             ///< top
    int32_t width = 0;         ///< width
    int32_t height = 0;        ///< height
};

/** @name Bitmap scalers
 * Each maps the source view's rectangle onto the target
 * view's rectangle in 12-bit fixed point and writes only target pixels inside
 * that rectangle. They read the views' pixel pointer, plane height, stride and
 * rectangle. "Bottom-up" views store picture row y at memory row
 * planeHeight - 1 - y; rectangles always count y from the top of the picture.
 * Results: 1 after scaling (also for an empty rectangle, which writes nothing),
 * 0 for a refused mode or size, with nothing written.
 * @{ */

/** 32-bit bottom-up bitmaps. mode 0 or 2 bilinear, 1 nearest, 3 bicubic;
 * any other mode returns 0. */
int32_t ScaleDib32(const PlaneView& src, const PlaneView& dst, int32_t mode);
/** Nearest; the last target row and column show the last source row and column. */
int32_t ScaleDib32Nearest(const PlaneView& src, const PlaneView& dst);
/** Bilinear on bytes 0..2, byte 3 copied; last row and column as Nearest.
 * Returns 0 for a target 1 pixel wide or high. */
int32_t ScaleDib32Bilinear(const PlaneView& src, const PlaneView& dst);
/** Cubic convolution (kernel parameter -1) in double precision, with extra
 * smoothing when enlarging or reducing by a factor of two or more; the colour
 * bytes are clamped to 0..255, byte 3 is copied. */
int32_t ScaleDib32Bicubic(const PlaneView& src, const PlaneView& dst);

/** 8-bit bitmaps. mode 0 or 2 bilinear (bottom-up), 1 nearest (top-down);
 * any other mode, 3 included, returns 0. */
int32_t ScaleDib8(const PlaneView& src, const PlaneView& dst, int32_t mode);
/** Bottom-up bilinear; returns 0 for a target 1 pixel wide or high. */
int32_t ScaleDib8Bilinear(const PlaneView& src, const PlaneView& dst);
/** Top-down nearest through per-call column and row tables (centred sampling). */
int32_t ScaleDib8Nearest(const PlaneView& src, const PlaneView& dst);
/** Top-down: the mean of the sample points of this and the next target row and
 * column; the last target row is sampled from the last source row. */
int32_t ScaleDib8Average(const PlaneView& src, const PlaneView& dst);
/** @} */

/** @name Per-pixel BT.601 studio-range conversions with rounding
 * Results clamped (Y 16..235, Cb and Cr 16..240; R, G, B 0..255).
 * @{ */
/** R, G, B to Y, Cb, Cr. */
void RGBToYCbCr(int32_t r, int32_t g, int32_t b, int32_t& y, int32_t& cb, int32_t& cr);
/** Y, Cb, Cr to R, G, B. */
void YCbCrToRGB(int32_t y, int32_t cb, int32_t cr, int32_t& r, int32_t& g, int32_t& b);
/** @} */

/** Copies height rows of width packed 4:2:2 pixels from pixel (x, y) of the
 * source to pixel (x, y) of the target. Equal format codes copy the bytes;
 * different codes swap YUY2 <-> UYVY (b0 b1 b2 b3 -> b1 b0 b3 b2). */
void CopyPacked422(uint8_t* dst, int32_t dstStride, int32_t width, int32_t height, int32_t dstFormat,
                   const uint8_t* src, int32_t srcStride, int32_t srcFormat, int32_t x, int32_t y);

/** Copies rows firstRow .. endRow - 1 of a planar 4:2:0 picture, width luma
 * pixels from column dstX of the target and (srcX, srcY) of the source, with
 * the chroma rows that belong to them. */
void CopyPlanar420(uint8_t* dstY, uint8_t* dstCb, uint8_t* dstCr, int32_t dstYStride, int32_t dstCbStride,
                   int32_t dstCrStride, int32_t dstX, int32_t firstRow, int32_t width, int32_t endRow,
                   const uint8_t* srcY, const uint8_t* srcCb, const uint8_t* srcCr, int32_t srcYStride,
                   int32_t srcCbStride, int32_t srcCrStride, int32_t srcX, int32_t srcRow);

/** Packed 4:2:2 rows (from column 0 of firstSrcRow; yuy2 nonzero: Y0 Cb Y1 Cr,
 * zero: Cb Y0 Cr Y1) to planar 4:2:0 at (x, y); the chroma of two rows is
 * averaged. Whole 2 x 2 blocks only. */
void ConvertPacked422ToPlanar420(uint8_t* dstY, uint8_t* dstCb, uint8_t* dstCr, int32_t yStride,
                                 int32_t cbStride, int32_t crStride, int32_t x, int32_t y, int32_t width,
                                 int32_t height, const uint8_t* src, int32_t srcStride, int32_t yuy2,
                                 int32_t firstSrcRow);
/** The inverse: planar 4:2:0 from (x, y) to packed rows from firstDstRow,
 * column 0, both rows of a block carrying its chroma. Whole 2 x 2 blocks only. */
void ConvertPlanar420ToPacked422(uint8_t* dst, int32_t dstStride, int32_t firstDstRow, int32_t width,
                                 int32_t height, int32_t yuy2, const uint8_t* srcY, const uint8_t* srcCb,
                                 const uint8_t* srcCr, int32_t yStride, int32_t cbStride, int32_t crStride,
                                 int32_t x, int32_t y);

/** Bottom-up 24-bit bitmap (B, G, R; rows padded to 4 bytes) to top-down planar
 * 4:2:0 through RGBToYCbCr. Width and height are rounded down to even; the
 * odd last column or bottom row is ignored, a height below 2 writes nothing. */
void ConvertRGB24ToPlanar420(uint8_t* dstY, uint8_t* dstCb, uint8_t* dstCr, int32_t yStride, int32_t cbStride,
                             int32_t crStride, const BITMAPINFOHEADER* header, const uint8_t* src);
/** The inverse through YCbCrToRGB; returns the padded row length in bytes. */
int32_t ConvertPlanar420ToRGB24(const BITMAPINFOHEADER* header, uint8_t* dst, const uint8_t* srcY,
                                const uint8_t* srcCb, const uint8_t* srcCr, int32_t yStride, int32_t cbStride,
                                int32_t crStride);
/** Bottom-up rows of exactly 3 x width bytes (B, G, R) to top-down planar 4:2:0
 * in 8-bit fixed point; chroma stride is yStride / 2. Whole 2 x 2 blocks only. */
void ConvertRGB24RowsToPlanar420(uint8_t* dstY, uint8_t* dstCb, uint8_t* dstCr, const uint8_t* src, int32_t width,
                                 int32_t height, int32_t yStride);
/** As ConvertRGB24RowsToPlanar420 for 4-byte pixels (the fourth byte ignored). */
void ConvertRGB32RowsToPlanar420(uint8_t* dstY, uint8_t* dstCb, uint8_t* dstCr, const uint8_t* src, int32_t width,
                                 int32_t height, int32_t yStride);

/** @name Alpha scalers
 * Onto a bottom-up 32-bit target (layout as ScaleDib32Bilinear).
 * @{ */
/** Blends a bottom-up 32-bit source by its byte 3 over the target; mode is not read. */
int32_t ScaleBlendDib32(const PlaneView& src, const PlaneView& dst, int32_t mode);
/** Nearest 8-bit mask into byte 3; a mask of 0 clears the whole pixel. */
int32_t ScaleMaskToAlpha(const PlaneView& src, const PlaneView& dst);
/** Bilinear 8-bit mask multiplied into byte 3; a mask of 0 clears the whole
 * pixel. The mask is read bitsPerPixel / 8 - 1 bytes into each source row. */
int32_t ScaleMaskMultiplyAlpha(const PlaneView& src, const PlaneView& dst);
/** @} */

}  // namespace qz

#endif
