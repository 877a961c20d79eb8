// Brightness, contrast and saturation, in place on a YV12 picture.
#pragma once

#include <cstdint>

#include "QZ_DataProcess.h"

namespace qz {

// Brightness, then contrast, then saturation; a value of 0 skips its step.
void AdjustColor(YV12Picture* picture, int32_t brightness, int32_t contrast, int32_t saturation);

// AdjustColor applied to a copy: the planes of src, adjusted, are written to
// dst, which must have src's width and height and must not overlap it (its
// header is not written). The same bytes as copying the planes and then
// calling AdjustColor on dst, in one pass over each plane.
void AdjustColorCopy(YV12Picture* dst, const YV12Picture* src, int32_t brightness, int32_t contrast,
                     int32_t saturation);

// Each returns at once when value is 0.
void AdjustBrightness(uint8_t* y, uint8_t* u, uint8_t* v, int strideY, int strideU, int strideV, int width,
                      int height, int32_t value);
void AdjustContrast(uint8_t* y, uint8_t* u, uint8_t* v, int strideY, int strideU, int strideV, int width,
                    int height, int32_t value);
void AdjustSaturation(uint8_t* y, uint8_t* u, uint8_t* v, int strideY, int strideU, int strideV, int width,
                      int height, int32_t value);

}  // namespace qz
