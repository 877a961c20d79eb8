// Nearest and bilinear resampling of 8-bit planes between rectangles, in
// 12-bit fixed point. The results are exact to the last bit.
#pragma once

#include <cstdint>

#include "scale/plane_view.h"

namespace qz {

// Full-resolution planes (Y, alpha). Modes 0 and 2 bilinear, 1 nearest;
// any other mode returns 0 and writes nothing. Otherwise returns 1.
int ScalePlane(const PlaneView& src, const PlaneView& dst, int mode);

// Half-resolution chroma planes of 4:2:0 pictures; rectangles in luma units.
int ScaleChromaPlane(const PlaneView& src, const PlaneView& dst, int mode);

// Y, V and U planes of two whole YV12 pictures (pixel pointers at the Y
// planes); returns the result of the U plane.
int ScalePicture(const PlaneView& src, const PlaneView& dst, int mode);

// Whole planes given by pointer, size and stride: target first, source second.
int ScaleWholePlane(uint8_t* dst, int dstWidth, int dstHeight, int dstStride, const uint8_t* src, int srcWidth,
                    int srcHeight, int srcStride, int mode);
int ScaleWholeChromaPlane(uint8_t* dst, int dstWidth, int dstHeight, int dstStride, const uint8_t* src,
                          int srcWidth, int srcHeight, int srcStride, int mode);

}  // namespace qz
