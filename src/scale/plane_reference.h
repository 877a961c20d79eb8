// Plain reference kernels of the plane scaler: they read like the arithmetic
// they implement and are the yardstick for every faster variant.
#pragma once

#include <cstdint>

#include "scale/plane_view.h"

namespace qz {

// 12-bit fixed-point step from a source extent onto a target extent.
// A 1-pixel target has no second position to divide by: its step is 0, so it
// samples the first source column or row. Computed in 64 bits so that no
// rectangle size can overflow (sizes beyond 2^19 do not fit 32 bits).
inline int64_t ScaleStep(int sourceSize, int targetSize) {
    return targetSize > 1 ? (int64_t(sourceSize) - 1) * 4096 / (int64_t(targetSize) - 1) : 0;
}

// The kernels assume a valid mode and a non-empty target rectangle.
void ReferenceNearestPlane(const PlaneView& src, const PlaneView& dst);
void ReferenceBilinearPlane(const PlaneView& src, const PlaneView& dst);
void ReferenceNearestChroma(const PlaneView& src, const PlaneView& dst);
void ReferenceBilinearChroma(const PlaneView& src, const PlaneView& dst);

}  // namespace qz
