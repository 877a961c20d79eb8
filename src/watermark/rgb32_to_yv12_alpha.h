// SPDX-License-Identifier: BSD-2-Clause
// 32-bit bitmaps with alpha (blue, green, red, alpha bytes) into the four
// planes of a watermark picture: Y, U, V and alpha.
#pragma once

#include <cstdint>

#include "QZ_DataProcess.h"
#include "interface/color_tables.h"

namespace qz {

// Reads biWidth (W) and biHeight (H) of lpbi. A positive H means bottom-up
// rows, as Windows stores bitmaps; a negative H means |H| top-down rows. Both
// give an upright picture. Chroma is the floored mean of each 2 x 2 block.
// k: any coefficient set of interface/color_tables.h, the defined one unless given.
void ConvertRGB32ToYV12Alpha(uint8_t* y, uint8_t* u, uint8_t* v, uint8_t* alpha, int yStride, int uStride,
                             int vStride, const BITMAPINFOHEADER* lpbi, const void* bits,
                             const RgbToYuvCoefs& k = kRgbToYuv[0][0]);

// The same for width x height pixels whose rows are either bottom-up or
// top-down in memory (rows of 4 x width bytes).
void ConvertRGB32RowsToYV12Alpha(uint8_t* y, uint8_t* u, uint8_t* v, uint8_t* alpha, int yStride, int uStride,
                                 int vStride, int width, int height, const uint8_t* bits, bool topDown,
                                 const RgbToYuvCoefs& k = kRgbToYuv[0][0]);

}  // namespace qz
