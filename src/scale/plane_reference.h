// SPDX-License-Identifier: BSD-2-Clause
// Plain reference kernels of the plane scaler: they read like the arithmetic
// they implement and are the yardstick for every faster variant.
#pragma once

#include <cstdint>

#include "scale/fixed_point.h"
#include "scale/plane_scaler.h"
#include "scale/plane_view.h"

namespace qz {

// The kernels assume a valid mode and a non-empty target rectangle.
// A part writes that part of the target rectangle's rows (plane_scaler.h).
void ReferenceNearestPlane(const PlaneView& src, const PlaneView& dst, ScalePart part = {});
void ReferenceBilinearPlane(const PlaneView& src, const PlaneView& dst, ScalePart part = {});
void ReferenceNearestChroma(const PlaneView& src, const PlaneView& dst, ScalePart part = {});
void ReferenceBilinearChroma(const PlaneView& src, const PlaneView& dst, ScalePart part = {});

}  // namespace qz
