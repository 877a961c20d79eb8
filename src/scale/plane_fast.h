// SPDX-License-Identifier: BSD-2-Clause
// The separable path of the plane scaler, on the rows of plane_kernels.h.
#pragma once

#include "scale/plane_scaler.h"

namespace qz {

// Scales with the rows of the current kernel level; false at the reference
// level, where the caller runs the reference kernels. A hook, when given,
// runs on every target row segment written.
bool FastScale(const PlaneView& src, const PlaneView& dst, bool bilinear, bool chroma, ScaleScratch& scratch,
               const RowHook* hook = nullptr, const PlaneTurn* turn = nullptr, ScalePart part = {});
// The same for a turn that swaps the sides (turn.swap), which FastScale
// does not take; its parts are parts of the target columns.
bool FastScaleSwapped(const PlaneView& src, const PlaneView& dst, bool bilinear, bool chroma, ScaleScratch& scratch,
                      const RowHook* hook, const PlaneTurn& turn, ScalePart part = {});

}  // namespace qz
