// The separable path of the plane scaler, on the rows of plane_kernels.h.
#pragma once

#include "scale/plane_scaler.h"

namespace qz {

// Scales with the rows of the current kernel level; false at the reference
// level, where the caller runs the reference kernels.
bool FastScale(const PlaneView& src, const PlaneView& dst, bool bilinear, bool chroma, ScaleScratch& scratch);

}  // namespace qz
