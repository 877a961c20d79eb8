// SPDX-License-Identifier: BSD-2-Clause
// Brightness, contrast and saturation, in place on a YV12 picture.
#pragma once

#include <cstdint>

#include "QZ_DataProcess.h"
#include "interface/color_tables.h"
#include "interface/records.h"

namespace qz {

// Brightness, then contrast, then saturation; a value of 0 skips its step.
// Every function here clamps to the range given: studio (luma 16..235,
// chroma 16..240, the defined clamps) or full (0..255 for both).
void AdjustColor(YV12Picture* picture, int32_t brightness, int32_t contrast, int32_t saturation,
                 SampleRange range = SampleRange::kStudio);

// AdjustColor applied to a copy: the planes of src, adjusted, are written to
// dst, which must have src's width and height and must not overlap it (its
// header is not written). The same bytes as copying the planes and then
// calling AdjustColor on dst, in one pass over each plane.
void AdjustColorCopy(YV12Picture* dst, const YV12Picture* src, int32_t brightness, int32_t contrast,
                     int32_t saturation, SampleRange range = SampleRange::kStudio);

// The same on plane views; dst may be src itself (in place).
void AdjustColor(const PictureView& picture, int32_t brightness, int32_t contrast, int32_t saturation,
                 SampleRange range = SampleRange::kStudio);
void AdjustColorCopy(const PictureView& dst, const PictureView& src, int32_t brightness, int32_t contrast,
                     int32_t saturation, SampleRange range = SampleRange::kStudio);

// The steps of AdjustColor on one row of luma or chroma samples in place
// (each step maps every sample on its own, so rows can be done one by one).
void AdjustLumaRow(uint8_t* row, size_t n, int32_t brightness, int32_t contrast,
                   SampleRange range = SampleRange::kStudio);
void AdjustChromaRow(uint8_t* row, size_t n, int32_t contrast, int32_t saturation,
                     SampleRange range = SampleRange::kStudio);
// AdjustColor on the planes named only.
void AdjustColorPlanes(const PictureView& picture, int32_t brightness, int32_t contrast, int32_t saturation, bool y,
                       bool u, bool v, SampleRange range = SampleRange::kStudio);

// The planes of src into dst (of src's size), row by row.
void CopyPlanes(const PictureView& dst, const PictureView& src);

// Each returns at once when value is 0. Without a range, studio range.
void AdjustBrightness(uint8_t* y, uint8_t* u, uint8_t* v, int strideY, int strideU, int strideV, int width,
                      int height, int32_t value);
void AdjustBrightness(uint8_t* y, uint8_t* u, uint8_t* v, int strideY, int strideU, int strideV, int width,
                      int height, int32_t value, SampleRange range);
void AdjustContrast(uint8_t* y, uint8_t* u, uint8_t* v, int strideY, int strideU, int strideV, int width,
                    int height, int32_t value);
void AdjustContrast(uint8_t* y, uint8_t* u, uint8_t* v, int strideY, int strideU, int strideV, int width,
                    int height, int32_t value, SampleRange range);
void AdjustSaturation(uint8_t* y, uint8_t* u, uint8_t* v, int strideY, int strideU, int strideV, int width,
                      int height, int32_t value);
void AdjustSaturation(uint8_t* y, uint8_t* u, uint8_t* v, int strideY, int strideU, int strideV, int width,
                      int height, int32_t value, SampleRange range);

}  // namespace qz
